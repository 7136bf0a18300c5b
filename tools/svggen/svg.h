/*
 * Builds an SVG document as text. Shape calls append elements to one string in call order, and SVG
 * paints in that order, so what is drawn later covers what came before. Group opens an element
 * that only End closes, and nothing counts them, so callers must pair the two before taking the
 * result. Text wraps the collected body in the root element and leaves the state as it was.
 */
#pragma once
// A tiny SVG writer for the character generator: shapes in one friendly style
// (flat colours, a dark rounded outline, soft highlights).
#include <cstdarg>
#include <cstdio>
#include <string>

namespace svggen {

inline constexpr const char* kOutline = "#2b2040";
inline constexpr double kStroke = 3.5;

// Formats printf-style into a fixed buffer; vsnprintf cuts the result at 2047 characters. Path
// data passes through here as well, so a whole element has to fit.
inline std::string Fmt(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

class Svg {
public:
    Svg(int w, int h) : w_(w), h_(h) {}

    // The body is joined on outside Fmt, so its length is not bound by that buffer.
    std::string Text() const {
        return Fmt("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                   "viewBox=\"0 0 %d %d\">\n",
                   w_, h_, w_, h_) +
               body_ + "</svg>\n";
    }

    void Raw(const std::string& s) { body_ += s + "\n"; }
    void Group(const std::string& transform, double opacity = 1) {
        body_ += Fmt("<g transform=\"%s\" opacity=\"%.2f\">\n", transform.c_str(), opacity);
    }
    void End() { body_ += "</g>\n"; }

    // `stroke` < 0: no outline.
    void Circle(double cx, double cy, double r, const std::string& fill, double stroke = kStroke,
                double opacity = 1) {
        // The temporary strings behind c_str() live until the end of the full expression, so the
        // pointers stay valid while Fmt reads them.
        body_ += Fmt("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" fill=\"%s\"%s%s/>\n", cx, cy, r,
                     fill.c_str(), StrokeAttr(stroke).c_str(), OpacityAttr(opacity).c_str());
    }
    void Ellipse(double cx, double cy, double rx, double ry, const std::string& fill,
                 double stroke = kStroke, double rotate = 0, double opacity = 1) {
        // Turning about the ellipse's own centre tilts it without moving it.
        body_ +=
            Fmt("<ellipse cx=\"%.1f\" cy=\"%.1f\" rx=\"%.1f\" ry=\"%.1f\" fill=\"%s\"%s%s "
                "transform=\"rotate(%.1f %.1f %.1f)\"/>\n",
                cx, cy, rx, ry, fill.c_str(), StrokeAttr(stroke).c_str(),
                OpacityAttr(opacity).c_str(), rotate, cx, cy);
    }
    void Rect(double x, double y, double w, double h, double r, const std::string& fill,
              double stroke = kStroke, double opacity = 1) {
        body_ += Fmt(
            "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"%.1f\" "
            "fill=\"%s\"%s%s/>\n",
            x, y, w, h, r, fill.c_str(), StrokeAttr(stroke).c_str(), OpacityAttr(opacity).c_str());
    }
    void Path(const std::string& d, const std::string& fill, double stroke = kStroke,
              double opacity = 1) {
        body_ += Fmt("<path d=\"%s\" fill=\"%s\"%s%s/>\n", d.c_str(), fill.c_str(),
                     StrokeAttr(stroke).c_str(), OpacityAttr(opacity).c_str());
    }
    // An open stroke (no fill), e.g. a smile or an antenna.
    void Line(const std::string& d, double width = kStroke, const std::string& colour = kOutline) {
        body_ +=
            Fmt("<path d=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"%.1f\" "
                "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n",
                d.c_str(), colour.c_str(), width);
    }

private:
    static std::string StrokeAttr(double stroke) {
        // Only a negative width drops the outline; 0 still writes the attributes, with a width of
        // 0.0.
        if (stroke < 0) return "";
        return Fmt(" stroke=\"%s\" stroke-width=\"%.1f\" stroke-linejoin=\"round\"", kOutline,
                   stroke);
    }
    static std::string OpacityAttr(double opacity) {
        return opacity >= 1 ? "" : Fmt(" opacity=\"%.2f\"", opacity);
    }

    int w_, h_;
    std::string body_;
};

}  // namespace svggen
