#pragma once
// What the player record asks of the online backend. The backend is built above the record,
// so its wrapper puts itself here while it runs (and takes itself away when it goes); with
// none here the record is kept on the device only.
#include <cstdint>
#include <string>

class RecordCloud {
public:
    virtual ~RecordCloud() = default;

    // The one that is running, or null.
    static RecordCloud* Current() { return current_; }
    static void SetCurrent(RecordCloud* cloud) { current_ = cloud; }
    // Clears `cloud` only if it is the current one (a second wrapper never took its place).
    static void Leave(const RecordCloud* cloud) {
        if (current_ == cloud) current_ = nullptr;
    }

    // The name of the record `key` on the server in use ("REAL_SAVE" for "SAVE").
    virtual std::string RecordKey(const std::string& key) const = 0;
    virtual bool SignedIn() const = 0;
    // Fetches the cloud copy of `key` and uploads `data` unless the cloud holds a newer one.
    virtual void FetchThenUpload(const std::string& key, const std::string& data) = 0;
    virtual void Upload(const std::string& key, const std::string& data) = 0;
    // Posts a statistic; also while signed out (the wrapper keeps it for the next login).
    virtual void UploadStatistic(const std::string& name, int32_t value) = 0;
    // Erases the cloud copy of `key` and signs out.
    virtual void EraseAndSignOut(const std::string& key) = 0;

private:
    static inline RecordCloud* current_ = nullptr;
};
