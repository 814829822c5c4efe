/*
 * Runs a match as a chain of phases. startPhase builds the two units and fresh projectile lists
 * and blocks on an intro screen; update drives players, projectiles, units and effects each frame;
 * endPhase arms a countdown that countDown spends until the next phase or day begins. Pausing
 * freezes the frame and stops the looping engine and falling sounds, which come back on resume.
 * Once day passes the war days, or on Escape, endMatch hands the points to the end screen.
 */
#include "game/GameController.h"

#include <algorithm>
#include <string>

#include "engine/core/KorDX.h"
#include "engine/graphics/KorFont.h"
#include "engine/graphics/Sprite.h"
#include "engine/graphics/SpriteFont.h"
#include "engine/graphics/Surface.h"
#include "engine/graphics/SurfaceChain.h"
#include "engine/media/KorInput.h"
#include "engine/media/Sound.h"
#include "game/Cannon.h"
#include "game/Messenger.h"
#include "game/Plane.h"
#include "game/Player.h"
#include "game/Unit1.h"
#include "game/World.h"
#include "platform/KeyCodes.h"

namespace {

// Indexed by phase; startPhase clamps the index, so any value names one of these three.
const char* const kPhaseNames[GameController::phasesPerDay] = {"morning", "noon", "afternoon"};

// The looping sounds of both sides: the engines and the falling planes.
void stopLoopingSounds() {
    // Stops both looping slots of both sides, whatever is actually playing.
    for (SoundSlot slot : {SoundSlot::Engine, SoundSlot::Falling}) {
        for (int32_t side = 0; side < 2; ++side) {
            Form1->sideSound(slot, side)->stop();
        }
    }
}

}  // namespace

GameController::GameController(KorDX* device, const MatchSettings& matchSettings)
    : KorBase(device), settings(matchSettings), pause(device) {
    players[0] =
        std::make_unique<Player>(device, *this, 0, settings.leftComputer, settings.leftLevel);
    players[1] =
        std::make_unique<Player>(device, *this, 1, settings.rightComputer, settings.rightLevel);
    // Splashes and explosions are made once here; bombs and cannonballs are made by each
    // startPhase.
    splashes = std::make_unique<KorListOwner>(device);
    explosions = std::make_unique<KorListOwner>(device);
    startPhase(Morning);
}

GameController::~GameController() = default;

void GameController::startPhase(int32_t p) {
    // After the last afternoon, countDown raises day past warDays and this call does nothing; the
    // same update then ends the match: warDays 2 gives day 3, and 2 < 3.
    if (settings.warDays < day) {
        return;
    }
    units[0].reset();
    units[1].reset();
    // Projectiles in flight vanish with the phase; splashes and explosions stay.
    bombs.reset();
    cannonballs.reset();
    bombs = std::make_unique<KorListOwner>(owner);
    cannonballs = std::make_unique<KorListOwner>(owner);

    switch (p) {
        case Morning:
            units[0] = std::make_unique<Plane>(owner, *this, 0);
            units[1] = std::make_unique<Cannon>(owner, *this, 1);
            break;
        case Noon:
            units[0] = std::make_unique<Cannon>(owner, *this, 0);
            units[1] = std::make_unique<Plane>(owner, *this, 1);
            break;
        // Afternoon, and any other value, give plane against plane.
        default:
            units[0] = std::make_unique<Plane>(owner, *this, 0);
            units[1] = std::make_unique<Plane>(owner, *this, 1);
            break;
    }
    phase = p;

    Form1->messenger->setMessage(
        std::string(kPhaseNames[std::clamp<int32_t>(p, Morning, Afternoon)]) + " of day " +
            std::to_string(day),
        50);

    // The intro is drawn straight onto the back buffer, shown with frame() and held by wait(2000)
    // before play goes on.
    Surface* page = owner->backBuffer.get();
    page->fill(nullptr, Form1->skyColour);
    Form1->spriteFont->drawText(page, 320, 440, "left player               right player",
                                TA_CENTER);
    units[0]->surface->blit(page, 160, 240, nullptr, nullptr, 1.0);
    units[1]->surface->blit(page, 480, 240, nullptr, nullptr, 1.0);
    owner->frame();
    owner->wait(2000);

    // Places the view on the new units before their first update.
    centreCamera();
}

void GameController::endPhase(int32_t /*side*/, EndReason reason) {
    if (reason == EndReason::PlaneInSea) {
        // A plane in the sea always decides: even a running countdown starts again.
        phaseOver = true;
        // For example, 10 frames left of a palm countdown become 35.
        endCountdown = 35;
    } else if (reason == EndReason::PalmsLost && endCountdown == 0) {
        phaseOver = true;
        endCountdown = 50;
    }
}

void GameController::update() {
    // Paused: nothing is updated or drawn and only Escape is read. Resumed: the looping sounds
    // restart and the frame then runs normally.
    switch (pause.takeFrame()) {
        case MatchPause::Frame::Paused:
            if (owner->input->keyHit(DIK_ESCAPE)) {
                endMatch();
            }
            return;
        case MatchPause::Frame::Resumed:
            resumeLoopingSounds();
            break;
        case MatchPause::Frame::Running:
            break;
    }
    // The countdown comes before the end test, so a day pushed past the war days ends the match in
    // the same frame.
    countDown();

    if (settings.warDays < day || owner->input->keyHit(DIK_ESCAPE)) {
        endMatch();
        return;
    }

    players[0]->update();
    players[1]->update();
    bombs->update();
    cannonballs->update();
    for (auto& unit : units) {
        if (unit) {
            unit->update();
        }
    }
    splashes->update();
    explosions->update();
    for (int32_t s = 0; s < 2; ++s) {
        if (units[s]) {
            drawStatus(s);
        }
    }

    centreCamera();
    // The view never goes past the sea's left end nor below the sea line.
    owner->scrollX = std::max(owner->scrollX, kSeaLeftEnd);
    owner->scrollY = std::min(owner->scrollY, 0);
    // On the frame the pause's frozen picture was drawn, the loops stop; resumeLoopingSounds later
    // restarts them.
    if (pause.frameDrawn()) {
        stopLoopingSounds();
    }
}

void GameController::resumeLoopingSounds() {
    for (const auto& unit : units) {
        // Only planes get looping sounds here; a cannon or an empty slot is skipped, and a plane
        // in any other state stays silent.
        if (unit == nullptr || dynamic_cast<const Plane*>(unit.get()) == nullptr) {
            continue;
        }
        if (unit->state == Vehicle::State::Flying) {
            Form1->sideSound(SoundSlot::Engine, unit->side)->play(true);
        } else if (unit->state == Vehicle::State::Falling) {
            Form1->sideSound(SoundSlot::Falling, unit->side)->play(true);
        }
    }
}

void GameController::countDown() {
    if (endCountdown <= 0) {
        return;
    }
    // The count drops by one per frame, and only the frame that reaches 0 with a decided phase
    // changes the phase.
    --endCountdown;
    if (endCountdown != 0 || !phaseOver) {
        return;
    }
    Form1->closeShutter();
    stopLoopingSounds();
    owner->wait(1000);
    // From the afternoon (2) the phase becomes 3, equal to phasesPerDay: both players replant
    // palms and the next day starts with the morning.
    phase += 1;
    if (phase == phasesPerDay) {
        players[0]->plantPalms();
        players[1]->plantPalms();
        phase = Morning;
        day += 1;
    }
    startPhase(phase);
}

void GameController::centreCamera() {
    // Before the first phase, or when a unit is missing, the view is left as it is.
    if (!units[0] || !units[1]) {
        return;
    }
    // Midpoint minus half of a 640 by 480 view: units at x 1000 and 1400 give scrollX 880.
    owner->scrollX = static_cast<int32_t>((units[0]->posX + units[1]->posX) * 0.5 - 320);
    owner->scrollY = static_cast<int32_t>((units[0]->posY + units[1]->posY) * 0.5 - 240);
}

void GameController::drawStatus(int32_t side) {
    const Vehicle& unit = *units[side];
    Surface* page = owner->backBuffer.get();
    // Side 0 draws at the left edge and side 1 further right: icons at x 5 or 635, bars at x 15 or
    // 525, points centred at x 130 or 510.
    Form1->iconImages->getSurf(0)->blit(page, 5 + 630 * side, 10, nullptr, nullptr, 1.0);
    Form1->iconImages->getSurf(1)->blit(page, 5 + 630 * side, 25, nullptr, nullptr, 1.0);
    Form1->drawBar(15 + 510 * side, 5, unit.health, 100, 8);
    Form1->drawBar(15 + 510 * side, 20, unit.energy, 100, 8);
    Form1->textFont->drawText(page, 130 + 380 * side, 8, std::to_string(players[side]->points),
                              0xFFFFFF, TA_CENTER);
    // The frame sits at x 46 or 624, and the picture is screen-fixed, so scrolling does not move
    // it.
    if (!unit.isVisible()) {
        // An empty frame with the unit's picture at half size.
        Form1->drawBar(15 + 578 * side, 35, 0, 32, 30);
        Sprite picture(owner, 46 + 578 * side, 60, unit.surface);
        picture.screenFixed = true;
        picture.scale = 0.5;
        picture.update();
    }
}

void GameController::endMatch() {
    // The keys are waited out first; then the loops stop and the music starts looping before the
    // end screen takes over.
    owner->input->waitKeysReleased();
    stopLoopingSounds();
    Form1->sound(SoundSlot::Music)->play(true);
    Form1->showEndScreen(players[0]->points, players[1]->points);
}
