// dorvik_synth: turns a sound definition (assets/sound/*.txt, format in docs/assets.md)
// into a 16-bit mono PCM WAV file.
//
//   dorvik_synth IN.txt OUT.wav
//
// A definition is a list of voices; each voice is one oscillator with an envelope that
// plays either one tone or a sequence of notes in beats. Everything is deterministic:
// the noise generator is seeded per voice, so a rebuild gives the same bytes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Being noreturn, it lets callers carry on after a check without a fallback value, as
// NoteFrequency does after its catch.
[[noreturn]] void Fail(const std::string& where, const std::string& message) {
    std::fprintf(stderr, "dorvik_synth: %s: %s\n", where.c_str(), message.c_str());
    std::exit(1);
}

enum class Wave { Sine, Square, Triangle, Saw, Noise };

struct Note {
    double start = 0;           // seconds
    double length = 0;          // seconds the note is held (before its release)
    std::vector<double> freqs;  // a chord plays all of them
};

// The defaults apply to whatever keys a definition leaves out. A bend_time, vibrato_depth, lowpass
// or highpass of 0 switches that effect off in Render.
struct Voice {
    std::string name;
    Wave wave = Wave::Square;
    double duty = 0.5;
    double attack = 0.005, decay = 0.05, sustain = 0.7, release = 0.05;
    double gain = 0.3;
    double freq = 440;
    double bend_ratio = 1,
           bend_time = 0;  // per note: freq -> freq*ratio over bend_time (exponential)
    double vibrato_rate = 0, vibrato_depth = 0;
    double lowpass = 0, highpass = 0;  // one-pole cut-offs in Hz, 0 = off
    double at = 0;                     // start of the voice, seconds
    double dur = 0.1;                  // length of a single tone
    double gate = 0.9;                 // share of a note's beats it is held
    int repeat = 1;
    double transpose = 0;  // semitones
    std::vector<std::string> note_tokens;
};

struct Song {
    int rate = 44100;
    double gain = 0.9;
    double bpm = 120;
    double length = 0;  // 0: until the last release ends
    bool loop = false;  // tails past the end wrap to the start, so the file loops seamlessly
    std::vector<Voice> voices;
};

// Counts semitones from C, adds the octave as a MIDI number and converts that to Hz in equal
// temperament. A4 gives (4 + 1) * 12 + 9 = 69, hence 440 Hz; Bb3 gives 48 + 11 - 1 = 58, about
// 233.1 Hz.
double NoteFrequency(const std::string& token, const std::string& where) {
    static const std::map<char, int> base{{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                          {'G', 7}, {'A', 9}, {'B', 11}};
    if (token.empty() || !base.contains(static_cast<char>(std::toupper(token[0]))))
        Fail(where, "bad note '" + token + "' (expected e.g. C4, F#5, Bb3, r or x)");
    int semitone = base.at(static_cast<char>(std::toupper(token[0])));
    size_t i = 1;
    // Accidentals add up, so F##4 is two semitones above F4. The letter B as a note is taken
    // before this loop, so only later 'b's count as flats.
    while (i < token.size() && (token[i] == '#' || token[i] == 'b'))
        semitone += token[i++] == '#' ? 1 : -1;
    if (i >= token.size()) Fail(where, "note '" + token + "' needs an octave");
    int octave = 0;
    try {
        octave = std::stoi(token.substr(i));
    } catch (...) {
        Fail(where, "bad octave in '" + token + "'");
    }
    int midi = (octave + 1) * 12 + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Reads line by line, the first word being the key. Keys before the first "voice" set the song,
// later ones the latest voice, so "gain" means the master gain above that line and the voice's own
// gain below it.
Song Parse(const std::string& path) {
    std::ifstream in(path);
    if (!in) Fail(path, "cannot read");
    Song song;
    // Points into song.voices. It is taken anew after each emplace_back, because growth of the
    // vector may move the voices and leave the old pointer dangling.
    Voice* voice = nullptr;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string where = path + ":" + std::to_string(number);
        // '#' starts a comment at the start of a line or after a space (F#5 is a note).
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '#' &&
                (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
                line.resize(i);
                break;
            }
        }
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        // Takes the next word from the same stream that gave the key, so calls consume the
        // arguments from left to right.
        auto number_arg = [&](double& out) {
            if (!(words >> out)) Fail(where, "'" + key + "' needs a number");
        };
        if (key == "voice") {
            song.voices.emplace_back();
            voice = &song.voices.back();
            words >> voice->name;
            continue;
        }
        if (!voice) {
            double v = 0;
            if (key == "rate") {
                number_arg(v);
                song.rate = static_cast<int>(v);
            } else if (key == "gain")
                number_arg(song.gain);
            else if (key == "bpm")
                number_arg(song.bpm);
            else if (key == "length")
                number_arg(song.length);
            else if (key == "beats") {
                number_arg(v);
                // Uses the tempo known at this point, so a "bpm" line must come before "beats".
                // For example, 16 beats at 120 bpm make 8 seconds.
                song.length = v * 60.0 / song.bpm;
            } else if (key == "loop")
                song.loop = true;
            else
                Fail(where, "unknown song key '" + key +
                                "' (rate, gain, bpm, length, beats, loop, voice)");
            continue;
        }
        if (key == "wave") {
            std::string w;
            words >> w;
            static const std::map<std::string, Wave> waves{{"sine", Wave::Sine},
                                                           {"square", Wave::Square},
                                                           {"triangle", Wave::Triangle},
                                                           {"saw", Wave::Saw},
                                                           {"noise", Wave::Noise}};
            if (!waves.contains(w))
                Fail(where, "unknown wave '" + w + "' (sine, square, triangle, saw, noise)");
            voice->wave = waves.at(w);
        } else if (key == "env") {
            if (!(words >> voice->attack >> voice->decay >> voice->sustain >> voice->release))
                Fail(where, "env needs: attack decay sustain release");
        } else if (key == "bend") {
            if (!(words >> voice->bend_ratio >> voice->bend_time))
                Fail(where, "bend needs: ratio seconds");
        } else if (key == "vibrato") {
            if (!(words >> voice->vibrato_rate >> voice->vibrato_depth))
                Fail(where, "vibrato needs: rate depth");
        } else if (key == "freq") {
            std::string f;
            words >> f;
            // A leading letter selects a note name, so "A4" and "440" mean the same pitch.
            voice->freq = (!f.empty() && std::isalpha(static_cast<unsigned char>(f[0])))
                              ? NoteFrequency(f, where)
                              : std::stod(f);
        } else if (key == "duty")
            number_arg(voice->duty);
        else if (key == "gain")
            number_arg(voice->gain);
        else if (key == "lowpass")
            number_arg(voice->lowpass);
        else if (key == "highpass")
            number_arg(voice->highpass);
        else if (key == "at")
            number_arg(voice->at);
        else if (key == "dur")
            number_arg(voice->dur);
        else if (key == "gate")
            number_arg(voice->gate);
        else if (key == "transpose")
            number_arg(voice->transpose);
        else if (key == "repeat") {
            double r = 1;
            number_arg(r);
            // Fractions are cut off and the count is held at 1 or more: 2.7 plays twice, 0 plays
            // once.
            voice->repeat = std::max(1, static_cast<int>(r));
        } else if (key == "notes") {
            // Tokens are appended, so a long melody can be spread over several "notes" lines. Bar
            // marks "|" are for the reader and are dropped.
            std::string token;
            while (words >> token)
                if (token != "|") voice->note_tokens.push_back(token);
        } else {
            Fail(where, "unknown voice key '" + key + "'");
        }
    }
    if (song.voices.empty()) Fail(path, "no voice");
    return song;
}

// Expands a voice's note tokens (NOTE[+NOTE...][/BEATS], r = rest, x = the voice's freq).
std::vector<Note> Notes(const Voice& v, const Song& song, const std::string& path) {
    std::vector<Note> notes;
    double beat = 60.0 / song.bpm;
    // Twelve semitones double the frequency; the shift applies to named notes and to the voice's
    // own freq alike.
    double shift = std::pow(2.0, v.transpose / 12.0);
    // Without tokens the voice is a single tone held for dur; repeat and gate play no part.
    if (v.note_tokens.empty()) {
        notes.push_back({v.at, v.dur, {v.freq * shift}});
        return notes;
    }
    double t = v.at;
    for (int r = 0; r < v.repeat; ++r) {
        for (const std::string& token : v.note_tokens) {
            std::string pitch = token;
            double beats = 1;
            // "C4+E4/2" splits into the chord "C4+E4" and 2 beats; a token without a slash lasts
            // one beat.
            if (auto slash = token.find('/'); slash != std::string::npos) {
                pitch = token.substr(0, slash);
                try {
                    beats = std::stod(token.substr(slash + 1));
                } catch (...) {
                    Fail(path, "bad length in '" + token + "'");
                }
            }
            // A rest, written "r" or "-", adds no note but still moves the time on below.
            if (pitch != "r" && pitch != "-") {
                // The gate shortens only the hold. At 120 bpm with gate 0.9, 2 beats are held for
                // 0.9 s, while the next token starts a full 1 s later.
                Note n{t, beats * beat * v.gate, {}};
                std::istringstream chord(pitch);
                std::string part;
                while (std::getline(chord, part, '+'))
                    n.freqs.push_back(
                        (part == "x" ? v.freq : NoteFrequency(part, path + " voice " + v.name)) *
                        shift);
                notes.push_back(std::move(n));
            }
            t += beats * beat;
        }
    }
    return notes;
}

double Envelope(const Voice& v, double t, double held) {
    if (t < 0) return 0;
    auto level_at = [&](double u) {
        // An attack of 0 skips this branch, so the note starts at full level. The lower bound
        // keeps the divisor above zero.
        if (u < v.attack) return u / std::max(v.attack, 1e-6);
        u -= v.attack;
        if (u < v.decay) return 1.0 - (1.0 - v.sustain) * (u / std::max(v.decay, 1e-6));
        return v.sustain;
    };
    if (t < held) return level_at(t);
    double r = t - held;
    if (r >= v.release) return 0;
    return level_at(held) * (1.0 - r / std::max(v.release, 1e-6));
}

// A low-pass filter that remembers its last output. Each filter in each Render call needs its own
// object, or one sound would leak into another.
struct OnePole {
    double state = 0;
    double Low(double x, double cutoff, double rate) {
        // The share of the gap to the input closed per sample: about 0.13 for 1000 Hz at a rate of
        // 44100, nearer 1 for higher cut-offs.
        double a = 1.0 - std::exp(-2.0 * std::numbers::pi * cutoff / rate);
        state += a * (x - state);
        return state;
    }
};

// Adds one frequency of one note to the mix, so a chord takes one call per pitch. The same
// arguments and seed give the same noise.
void Render(const Voice& v, const Note& n, double freq, std::vector<double>& mix, int rate,
            bool wrap, uint32_t seed) {
    const double total = n.length + v.release;
    const long first = std::lround(n.start * rate);
    const long count = static_cast<long>(std::ceil(total * rate));
    const long size = static_cast<long>(mix.size());
    // Position within the cycle, from 0 up to 1. Summing it step by step keeps the wave continuous
    // while bend and vibrato change the frequency.
    double phase = 0;
    uint32_t noise_state = seed * 2654435761u + 12345u;
    // noise_phase starts full, so the first sample already draws a random value instead of holding
    // 0.
    double noise_value = 0, noise_phase = 1;
    OnePole low, high;
    for (long i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / rate;
        double f = freq;
        // The time is capped at bend_time, so the pitch stays at its target afterwards. With ratio
        // 0.5 over 0.1 s, 440 Hz passes about 311 Hz at 0.05 s and stays at 220 Hz from 0.1 s.
        if (v.bend_time > 0) f *= std::pow(v.bend_ratio, std::min(t, v.bend_time) / v.bend_time);
        // The depth is a fraction of the frequency: 0.01 at 440 Hz swings it by 4.4 Hz either way.
        if (v.vibrato_depth > 0)
            f *= 1.0 + v.vibrato_depth * std::sin(2 * std::numbers::pi * v.vibrato_rate * t);
        phase += f / rate;
        phase -= std::floor(phase);
        double s = 0;
        switch (v.wave) {
            case Wave::Sine:
                s = std::sin(2 * std::numbers::pi * phase);
                break;
            case Wave::Square:
                // duty is the share of the cycle spent high; 0.5 gives an even square.
                s = phase < v.duty ? 1.0 : -1.0;
                break;
            case Wave::Triangle:
                // Runs from 1 at phase 0 down to -1 at 0.5 and back up.
                s = 4.0 * std::abs(phase - 0.5) - 1.0;
                break;
            case Wave::Saw:
                s = 2.0 * phase - 1.0;
                break;
            case Wave::Noise:
                // Sample-and-hold noise: a new random value `f` times a second (white at high f).
                noise_phase += f / rate;
                if (noise_phase >= 1) {
                    // Drops whole steps, so a frequency above the sample rate still draws just one
                    // value per sample.
                    noise_phase -= std::floor(noise_phase);
                    noise_state = noise_state * 1664525u + 1013904223u;
                    // The upper 24 bits are scaled to 0 up to 1, then stretched to the range from
                    // -1 up to 1.
                    noise_value = static_cast<double>(noise_state >> 8) /
                                      static_cast<double>(1u << 24) * 2.0 -
                                  1.0;
                }
                s = noise_value;
                break;
        }
        if (v.lowpass > 0) s = low.Low(s, v.lowpass, rate);
        // Subtracting the low-passed signal leaves the highs. It works on the output of the
        // low-pass above, so setting both keeps a band between them.
        if (v.highpass > 0) s -= high.Low(s, v.highpass, rate);
        long index = first + i;
        // In a loop, a sample past the end is folded back to the start: index 44200 in a mix of
        // 44100 lands on 100. Otherwise the index only grows, so the rest of the note can be
        // dropped.
        if (index >= size) {
            if (!wrap) break;
            index %= size;
        }
        // The envelope comes after the filters, so their memory cannot ring on past the release.
        // Adding lets notes and voices overlap.
        mix[static_cast<size_t>(index)] += s * Envelope(v, t, n.length) * v.gain;
    }
}

// Writes the header and samples byte by byte, low byte first as WAV requires, whatever the byte
// order of the machine.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate) {
    std::ofstream out(path, std::ios::binary);
    if (!out) Fail(path, "cannot write");
    auto u32 = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((x >> (8 * i)) & 0xff));
    };
    auto u16 = [&](uint16_t x) {
        out.put(static_cast<char>(x & 0xff));
        out.put(static_cast<char>(x >> 8));
    };
    uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // This size leaves out the first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
    // data chunk's header make 36.
    u32(36 + data_bytes);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    // The format chunk: 16 bytes long, PCM, one channel, then the sample rate, bytes per second,
    // bytes per sample frame and bits per sample. The factors of 2 here and in data_bytes must
    // change together with the sample width or channel count.
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(data_bytes);
    for (int16_t s : samples) u16(static_cast<uint16_t>(s));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dorvik_synth IN.txt OUT.wav\n");
        return 2;
    }
    const std::string in_path = argv[1], out_path = argv[2];
    Song song = Parse(in_path);

    // Notes are expanded for all voices before rendering, since the mix can be sized only once the
    // latest release is known. all[i] belongs to song.voices[i].
    std::vector<std::vector<Note>> all;
    double end = 0;
    for (const Voice& v : song.voices) {
        all.push_back(Notes(v, song, in_path));
        for (const Note& n : all.back()) end = std::max(end, n.start + n.length + v.release);
    }
    // A length from the definition wins, even when it cuts notes short or, in a loop, wraps them.
    double length = song.length > 0 ? song.length : end + 0.01;
    std::vector<double> mix(static_cast<size_t>(std::ceil(length * song.rate)), 0.0);
    for (size_t vi = 0; vi < song.voices.size(); ++vi) {
        // Counts up with each frequency rendered, so successive noise hits in a voice do not
        // repeat the same pattern.
        uint32_t seed = static_cast<uint32_t>(vi + 1);
        for (const Note& n : all[vi])
            for (double f : n.freqs)
                Render(song.voices[vi], n, f, mix, song.rate, song.loop, seed++);
    }
    // Soft limiter: gentle tanh past the master gain keeps loud chords from clipping harshly.
    std::vector<int16_t> samples(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) {
        // tanh keeps the result within -1 and 1: a mix of 1 at gain 0.9 becomes about 0.72, a mix
        // of 2 about 0.95.
        double s = std::tanh(mix[i] * song.gain);
        // A few milliseconds of fade at both ends of a one-shot avoid clicks.
        if (!song.loop) {
            // Three milliseconds, about 132 samples at 44100. A loop skips the fade, which would
            // leave a dip at its seam.
            double edge = 0.003 * song.rate;
            // The smallest factor wins, so in a very short sound the two ramps meet below full
            // level. The first and last samples both get 1 / edge.
            double fade = std::min({1.0, (static_cast<double>(i) + 1) / edge,
                                    static_cast<double>(mix.size() - i) / edge});
            s *= fade;
        }
        samples[i] = static_cast<int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767.0));
    }
    WriteWav(out_path, samples, song.rate);
    return 0;
}
