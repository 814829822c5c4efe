// Writes ".uan" animations: frames in, delta-coded frame commands and sound commands out.
// Used by the pack builder for the intro animation and by the player's tests.
//
// Each frame is compared with the one before it and only the pixel runs that changed are
// written; the first frame is written whole unless setBasePicture() says what the screen
// shows before the animation starts. Runs separated by one or two unchanged pixels are
// joined, since a new run costs two words; this also keeps every frame well inside the
// player's default frame buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class UanEncoder final {
public:
    // width and height in pixels (1 or more); periodMs 0 = the display device's frame period.
    UanEncoder(int32_t width, int32_t height, int32_t periodMs);

    // The picture the player's target shows before the first frame (width * height 5-5-5
    // pixels). Without it the first frame carries every pixel.
    void setBasePicture(const std::vector<uint16_t>& pixels555);

    // Appends one frame of width * height 5-5-5 pixels, row after row. A frame equal to the
    // previous one is still written (as an empty frame), so it takes its frame period.
    void addFrame(const std::vector<uint16_t>& pixels555);

    // Appends a load-sound command and returns the index the player gives that sound
    // (creation order from 0). Names longer than 255 bytes are cut to 255.
    int32_t loadSound(const std::string& name);
    void playSound(int32_t index, bool loop);
    void stopSound(int32_t index);
    // Pause in ms; the player waits in whole 100 ms steps.
    void pause(int32_t ms);

    // The whole file: header, the commands so far, and the end command.
    std::vector<uint8_t> bytes() const;

    // The frame data (words, end word included) of the most recent frame.
    const std::vector<uint16_t>& lastFrameWords() const { return words_; }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t frameCount() const { return frames_; }

    // A 5-5-5 pixel from 8-bit channels (the low 3 bits of each are dropped).
    static uint16_t pack555(uint8_t red, uint8_t green, uint8_t blue);

private:
    void encodeDelta(const std::vector<uint16_t>& pixels, bool whole);
    void emitRun(int32_t column, int32_t start, const uint16_t* pixels, int32_t count);
    void putInt(int32_t value);

    int32_t width_;
    int32_t height_;
    int32_t periodMs_;
    int32_t sounds_ = 0;
    int32_t frames_ = 0;
    bool haveBase_ = false;
    std::vector<uint16_t> previous_;
    std::vector<uint16_t> words_;
    std::vector<uint8_t> commands_;
};
