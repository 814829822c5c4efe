// The main form: the application shell, the asset catalogue, the drawing and sound helpers
// every screen shares, and the scene objects with the changes between them. There is one
// instance, reachable through `Form1`; game objects find their images, fonts and sounds in
// its slots. It is also the game's face to what runs around it (GameShell): a network
// session or a replay observes its frames and starts matches through it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Form.h"
#include "engine/core/KorBase.h"
#include "engine/core/KorDX.h"
#include "game/GameShell.h"
#include "game/MatchSettings.h"
#include "game/MenuHints.h"
#include "game/SoundSlot.h"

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

class TForm1 final : public Form, public GameShell {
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
    // The keys of the screens this run offers besides the menu, drawn at the menu's foot.
    MenuHints menuHints;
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
    // Indexed by SoundSlot (plus the side for the per-side effects).
    static constexpr int32_t soundCount = 17;
    Sound* sounds[soundCount] = {};
    // A shared sound, and a side's copy of a per-side effect.
    Sound* sound(SoundSlot slot) const { return sounds[static_cast<int32_t>(slot)]; }
    Sound* sideSound(SoundSlot slot, int32_t side) const {
        return sounds[static_cast<int32_t>(slot) + side];
    }

    // Background layers: linked into the device's root list, which owns them.
    TileLayer* skyLayer = nullptr;
    TileLayer* seaLayer = nullptr;

    // --- scene objects ---
    // Owned here for the whole run (the controller and the end screen until the next match
    // replaces them; a seeded match drops the end screen as it starts). Only the scene changes
    // below link them into the device's root list and take them out again, so the form always knows
    // which of them the list holds; leaving the list never destroys them.
    std::unique_ptr<MMenu> menu;
    std::unique_ptr<GameController> controller;  // null until the first match
    std::unique_ptr<EndScreen> endScreen;        // null until the first end screen
    std::unique_ptr<Messenger> messenger;

    // --- scene changes: the root list's only editors for the objects above ---
    // Creates the messenger and the menu and shows the menu (end of loading).
    void createScenes();
    // From the menu to a new match with `settings`: the menu leaves the list, the previous
    // match's controller is destroyed, a new one is built (its constructor shows the first
    // phase's intro screen) and linked, then the messenger after it, so messages draw over
    // the match.
    void startMatch(const MatchSettings& settings);
    // From the match to its end screen with these scores: the controller (still running its
    // update) and the messenger leave the list; the previous end screen is destroyed.
    void showEndScreen(int32_t leftPoints, int32_t rightPoints);
    // From the end screen back to the menu, whose settings carry over.
    void showMenu();
    // True while the root list holds the menu.
    bool inMenu() const override { return scene_ == Scene::Menu; }

    // For recording and replaying: the seed to use instead of the time of day. Unset, the
    // game runs as it always has.
    std::optional<uint32_t> fixedSeed;
    // While set the right player's value in the menu reads "remote".
    bool rightRemote = false;

    // --- what runs around the game (GameShell) ---
    void addObserver(ShellObserver& observer) override;
    void removeObserver(ShellObserver& observer) override;
    std::optional<MatchSettings> menuSettings() const override;
    void showRightRemote(bool remote) override { rightRemote = remote; }
    // Read by a match's pause when it begins (GameShell::namePausers).
    bool pausersNamed = false;
    void namePausers(bool named) override { pausersNamed = named; }
    void setMenuLeftHuman() override;
    void startSeededMatch(const MatchSettings& settings, uint32_t seed) override;
    void offerExit() override;
    bool quitChosen() const override { return quitRequested; }
    std::optional<Scores> lastScores() const override;
    void addMenuHint(const std::string& hint) override { menuHints.add(hint); }
    bool keyHit(uint8_t code) const override;
    void drawStatusLine(int32_t y, const std::string& text) override;
    void drawTitleLine(int32_t y, const std::string& text) override;
    void clearBand(int32_t top, int32_t height) override;
    int32_t framePeriodMs() const override;
    void present() override;
    void checkStop() override;
    uint64_t matchStateHash() const override;

    // The observers' side of the menu frame and of "start!" (see ShellObserver): true when
    // one of them dealt with it.
    bool observersTakeMenuFrame();
    bool observersTakeStart();
    // Tells every observer the main-loop frame has ended (the main loop's last step).
    void notifyFrameEnded();

private:
    Application* application_;
    void mainLoop();
    void showClosingPicture(const std::string& fileName);
    // One loading frame: black page, bar filled to `step` of 50, presented.
    void showProgress(int32_t step);
    // Which scene objects the root list holds.
    enum class Scene { None, Menu, Match, End };
    // Takes the objects of the scene shown out of the root list.
    void unlinkScene();
    // At shutdown, before the asset lists: the scene objects' destructors may still stop
    // sounds and read images.
    void releaseSceneObjects();
    Scene scene_ = Scene::None;
    std::vector<ShellObserver*> observers_;  // not owned
};

// The one main form; null outside its lifetime.
extern TForm1* Form1;
