// The main form: the application shell, the asset catalogue and the drawing and sound helpers
// every screen shares. There is one instance, reachable through `Form1`; game objects find
// their images, fonts, sounds and the current scene objects in its slots.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Form.h"
#include "engine/core/KorBase.h"
#include "engine/core/KorDX.h"

class Surface;
class SurfaceChain;
class KorFont;
class SpriteFont;
class Sound;
class TileLayer;
class Application;
class MMenu;
class GameController;
class EndScreen;
class Messenger;

class TForm1 final : public Form {
public:
    // Runs FormCreate, as the window layer does while a form is being created, and makes
    // this form the one `Form1` points to. `application` (not owned; may be null in tests)
    // is told to terminate when the game is over.
    explicit TForm1(platform::Platform& platform, Application* application = nullptr);
    ~TForm1() override;

    // Window handlers. FormPaint runs the whole game: the first paint after the first
    // activation loads, plays the intro and runs the main loop until exit is confirmed.
    void FormCreate() override;
    void FormActivate() override;
    void FormPaint() override;
    void FormClose() override;
    void FormDestroy() override;

    // Window settings of the main form (its caption goes into Form::caption).
    static constexpr const char* title = "Corvana!";
    static constexpr int32_t clientWidth = 640;
    static constexpr int32_t clientHeight = 480;

    // Creates every asset into its slot and list, the two background layers, the messenger
    // and the menu, drawing the 50-step loading bar. Needs the device and the three lists.
    void loadAssets();
    // Logo animation, music, credit cards, title with the blinking prompt; returns with no
    // key held.
    void playIntro();
    // The exit question over a closed shutter: true when Y is held at the first new key.
    bool confirmExit();

    // The bar gauge onto the back buffer: rounded white frame around (x, y, width, height),
    // `fill` leftmost gradient columns inside. Returns the fill blit's result.
    int32_t drawBar(int32_t x, int32_t y, int32_t fill, int32_t width, int32_t height);
    // `count` 4 x 4 gradient squares from (x, y) to the right, 5 pixels apart.
    void drawSegments(int32_t x, int32_t y, int32_t count);
    // Two black bands close over the picture on screen in eight frames; blocks until done.
    void closeShutter();
    // Plays `sound` once, panned by where world x is on the screen (unclamped).
    void playAt(Sound* sound, int32_t x);

    // --- shell ---
    std::unique_ptr<KorDX> device;            // null until the first activation
    std::unique_ptr<KorListOwner> fontList;   // owns the two fonts; never run
    std::unique_ptr<KorListOwner> imageList;  // owns every surface and surface chain; never run
    std::unique_ptr<KorListOwner> soundList;  // owns every sound; never run
    bool deviceReady = false;
    bool paintEntered = false;
    bool assetsLoaded = false;
    bool quitRequested = false;  // set by the menu when exit is confirmed; ends the main loop
    uint32_t skyColour = 0;      // raw pixel the main loop and full-screen prompts clear with

    // --- asset catalogue: owned by the lists above, valid from loadAssets to shutdown ---
    Surface* gradient = nullptr;  // anchor top left; the bars and gauges cut from it
    KorFont* textFont = nullptr;
    SpriteFont* spriteFont = nullptr;
    Surface* skyImage = nullptr;
    Surface* seaImage = nullptr;
    Surface* islandImage = nullptr;
    Surface* shadowImage = nullptr;
    SurfaceChain* sparcImages = nullptr;
    SurfaceChain* palmImages = nullptr;
    SurfaceChain* planeImages = nullptr;
    SurfaceChain* cannonImages = nullptr;
    SurfaceChain* bombImages = nullptr;
    SurfaceChain* cannonballImages = nullptr;
    SurfaceChain* splashImages = nullptr;
    SurfaceChain* arrowImages = nullptr;
    SurfaceChain* iconImages = nullptr;
    Surface* smallLogo = nullptr;
    // Per-side effects at k (left) and k + 1 (right): 0 engine loop, 2 explosion, 4 falling
    // loop, 6 bomb whistle, 8 splash, 10 plane splash, 12 gun; then 14 cannon fire,
    // 15 menu beep, 16 music.
    static constexpr int32_t soundCount = 17;
    Sound* sounds[soundCount] = {};

    // Background layers: linked into the device's root list, which owns them.
    TileLayer* skyLayer = nullptr;
    TileLayer* seaLayer = nullptr;

    // --- scene objects ---
    // They move in and out of the device's root list without being destroyed by leaving it,
    // so the form owns them. Whoever links one into the root list must unlink it before
    // replacing the pointer; at shutdown the form unlinks what is still linked and releases
    // them before the asset lists, since their destructors may still stop sounds.
    std::unique_ptr<MMenu> menu;
    std::unique_ptr<GameController> controller;  // null until the first match
    std::unique_ptr<EndScreen> endScreen;        // null until the first end screen
    std::unique_ptr<Messenger> messenger;

    // For recording and replaying: the seed to use instead of the time of day, and a call at
    // the end of every main-loop frame. Unset, the game runs as it always has.
    std::optional<uint32_t> fixedSeed;
    std::function<void()> frameEnded;

    // For a match over the network: called at the start of every menu frame (true when it
    // drew the frame itself and the menu must not), and when "start!" is chosen (false keeps
    // the menu up). While rightRemote is set the right player's value reads "remote".
    std::function<bool()> menuFrame;
    std::function<bool()> matchStarting;
    bool rightRemote = false;

private:
    Application* application_;
    void mainLoop();
    void showClosingPicture(const std::string& fileName);
    // One loading frame: black page, bar filled to `step` of 50, presented.
    void showProgress(int32_t step);
    void releaseSceneObjects();
};

// The one main form; null outside its lifetime.
extern TForm1* Form1;
