// One match: the two sides, the unit each side plays in the current phase, the lists of
// projectiles and effects, the war days and their three phases, the camera and the status
// display. Created by the menu on "start!", held in the main form's `controller` slot and run
// from the display device's root list.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KorBase.h"
#include "game/MatchPause.h"
#include "game/MatchSettings.h"

class KorDX;
class Player;
class Vehicle;

class GameController final : public KorBase {
public:
    // The three phases of a war day: who flies against whom.
    enum Phase : int32_t {
        Morning = 0,    // the left plane against the right cannon
        Noon = 1,       // the left cannon against the right plane
        Afternoon = 2,  // plane against plane, with guns instead of bombs
    };
    static constexpr int32_t phasesPerDay = 3;
    // Why a phase is decided.
    enum class EndReason : int32_t { PlaneInSea = 0, PalmsLost = 1 };

    // Creates both players (computer flags from `settings`), the splash and explosion lists,
    // and starts the morning of day 1, which shows the phase intro screen (blocks 2 s).
    GameController(KorDX* owner, const MatchSettings& settings);
    ~GameController() override;

    // One frame of the match, in drawing order: countdown and phase change, end test,
    // players, bombs, cannonballs, units, splashes, explosions, status display, camera.
    // While paused only the frozen picture, and Escape still ends the match.
    void update() override;

    // Sets up phase p of the current day: fresh units and
    // projectile lists, the announcement, the intro screen and the camera. Does nothing once
    // `day` is beyond the match's war days.
    void startPhase(int32_t p);
    // The phase is decided. A plane in the sea always restarts a 35-frame countdown; the
    // defender's last palm tree lost starts a 50-frame countdown only when none runs. `side`
    // is not used.
    void endPhase(int32_t side, EndReason reason);
    // Hands over to the end screen with the points so far; the controller leaves the root
    // list but stays allocated.
    void endMatch();
    // The health and energy bars, icons, points and, for an off-screen unit, its picture.
    void drawStatus(int32_t side);

    // What this match is played with, fixed from its start.
    const MatchSettings settings;
    // Side 0 is the left player, side 1 the right one. Owned.
    std::unique_ptr<Player> players[2];
    // The unit of each side in the current phase; empty before the first phase. Owned.
    std::unique_ptr<Vehicle> units[2];
    std::unique_ptr<KorListOwner> bombs;        // recreated at every phase start
    std::unique_ptr<KorListOwner> cannonballs;  // cannonballs and bullets; as `bombs`
    std::unique_ptr<KorListOwner> splashes;     // whole match
    std::unique_ptr<KorListOwner> explosions;   // whole match
    bool phaseOver = false;
    int32_t endCountdown = 0;  // frames to the phase change; 0 = none running
    int32_t day = 1;
    int32_t phase = Morning;  // a Phase
    MatchPause pause;

private:
    // The running end-of-phase countdown; at its end the shutter, a second's pause and the
    // next phase (the next day after the afternoon).
    void countDown();
    // After a pause: the engines of flying planes and the whine of falling ones again.
    void resumeLoopingSounds();
    // Centres the view on the midpoint of the two units.
    void centreCamera();
};
