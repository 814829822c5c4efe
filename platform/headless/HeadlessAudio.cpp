/*
 * Imitates an audio device in memory. render() runs the mixing callback while holding device_, and
 * open, close and disconnect change the device under device_ and then record_, so a change waits
 * for a callback that is already running. The getters take only record_. Wherever both locks are
 * taken, device_ comes first.
 */
#include "platform/headless/HeadlessAudio.h"

namespace platform {

bool HeadlessAudio::open(int rate, MixCallback mix, std::string& error) {
    std::lock_guard<std::mutex> device(device_);
    std::lock_guard<std::mutex> record(record_);
    calls_.push_back("open " + std::to_string(rate));
    // The failed attempt is still recorded, and the earlier callback and rate are kept.
    if (failOpen) {
        error = "no audio device";
        return false;
    }
    mix_ = std::move(mix);
    rate_ = rate;
    open_ = true;
    return true;
}

void HeadlessAudio::close() {
    std::lock_guard<std::mutex> device(device_);
    std::lock_guard<std::mutex> record(record_);
    calls_.push_back("close");
    open_ = false;
    lost_ = false;
    mix_ = nullptr;
}

std::vector<int16_t> HeadlessAudio::render(int frames) {
    // The buffer is sized before locking. A negative frame count gives an empty buffer, and the
    // samples stay zero when the callback does not run.
    std::vector<int16_t> out(2 * static_cast<size_t>(frames > 0 ? frames : 0), 0);
    std::lock_guard<std::mutex> device(device_);
    if (open_ && !lost_ && mix_ && frames > 0) {
        mix_(out.data(), frames);
    }
    return out;
}

bool HeadlessAudio::lost() {
    std::lock_guard<std::mutex> record(record_);
    return lost_;
}

void HeadlessAudio::disconnect() {
    std::lock_guard<std::mutex> device(device_);
    std::lock_guard<std::mutex> record(record_);
    calls_.push_back("disconnect");
    // Disconnecting a closed device only records the call.
    if (open_) {
        lost_ = true;
    }
}

std::vector<std::string> HeadlessAudio::calls() {
    std::lock_guard<std::mutex> record(record_);
    return calls_;
}

bool HeadlessAudio::isOpen() {
    std::lock_guard<std::mutex> record(record_);
    return open_;
}

int HeadlessAudio::rate() {
    std::lock_guard<std::mutex> record(record_);
    return rate_;
}

}  // namespace platform
