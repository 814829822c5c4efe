/*
 * Folds the game's state into one 64-bit digest per frame, for journals to compare. Each kind of
 * object has a feed overload that adds its fields to a StateHash in a fixed order, most starting
 * with a Part marker; nullable pointers go through feedIfPresent, which adds kAbsent in their
 * place. gameStateHash covers the whole form, menu included, while matchStateHash leaves out the
 * menu object and the kFrame marker. Some fields are fed only when they differ from the design's
 * value, so runs that never use them keep the same digests.
 */
#include "game/StateHash.h"

#include "engine/core/KorBase.h"
#include "engine/core/KorDX.h"
#include "engine/core/Random.h"
#include "engine/graphics/Sprite.h"
#include "engine/graphics/Surface.h"
#include "game/Bomb.h"
#include "game/Cannonball.h"
#include "game/EndScreen.h"
#include "game/Explosion.h"
#include "game/GameController.h"
#include "game/Island.h"
#include "game/MMenu.h"
#include "game/Messenger.h"
#include "game/Palm.h"
#include "game/Player.h"
#include "game/Unit1.h"
#include "game/Vehicle.h"

// The length goes in before the bytes, so feeding "ab" then "c" hashes differently from feeding
// "a" then "bc".
void StateHash::add(const std::string& text) {
    add(static_cast<uint64_t>(text.size()));
    for (char c : text) {
        add(static_cast<uint64_t>(static_cast<unsigned char>(c)));
    }
}

// Mixes the running state with shift-xor, multiply, shift-xor; state_ itself is left as it is, so
// more can still be added afterwards.
uint64_t StateHash::value() const {
    uint64_t v = state_;
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return v;
}

namespace {

// A marker between parts, so that an empty list and a missing object differ.
enum Part : uint64_t {
    // Values run from 1 to 10 in this order (kAbsent is 10) and are fed into digests, so inserting
    // a part anywhere but after kAbsent changes recorded digests.
    kMenu = 1,
    kController,
    kPlayer,
    kUnit,
    kList,
    kMessenger,
    kEndScreen,
    kGenerator,
    kFrame,
    kAbsent
};

void feed(StateHash& h, const KorBase& object) {
    h.add(object.dead);
}

// Adds no marker of its own; callers put one before it where they need it, as the Vehicle overload
// does with kUnit.
void feed(StateHash& h, const Sprite& sprite) {
    feed(h, static_cast<const KorBase&>(sprite));
    h.add(sprite.x);
    h.add(sprite.y);
    h.add(sprite.frameCounter);
    h.add(sprite.screenFixed);
    h.add(sprite.scale);
    // Which image it shows, by size (the address differs from run to run).
    h.add(sprite.surface != nullptr ? sprite.surface->width : -1);
    h.add(sprite.surface != nullptr ? sprite.surface->height : -1);
}

void feed(StateHash& h, const MMenu& menu) {
    h.add(static_cast<uint64_t>(kMenu));
    feed(h, static_cast<const KorBase&>(menu));
    h.add(menu.selected);
    h.add(menu.arrowX);
    h.add(menu.arrowY);
    h.add(menu.leftComputer);
    h.add(menu.rightComputer);
    h.add(menu.warDays);
    h.add(menu.palmTrees);
    // Fed only when a level is not the design's, so runs at the normal level hash as they
    // always have.
    const auto normal = static_cast<int32_t>(ComputerLevel::Normal);
    // If either level differs from Normal both are fed, so a Normal left level beside any other
    // right level still adds both values.
    if (menu.leftLevel != normal || menu.rightLevel != normal) {
        h.add(menu.leftLevel);
        h.add(menu.rightLevel);
    }
}

void feed(StateHash& h, const Vehicle& unit) {
    h.add(static_cast<uint64_t>(kUnit));
    feed(h, static_cast<const Sprite&>(unit));
    h.add(unit.side);
    h.add(static_cast<uint8_t>(unit.state));
    h.add(unit.posX);
    h.add(unit.posY);
    h.add(unit.vx);
    h.add(unit.vy);
    h.add(unit.speed);
    h.add(unit.health);
    h.add(unit.energy);
    h.add(unit.heading);
    h.add(unit.wantedHeading);
    h.add(unit.aimX);
    h.add(unit.aimY);
    h.add(unit.aimTimer);
    h.add(unit.chasing);
}

void feed(StateHash& h, const Palm& palm) {
    feed(h, static_cast<const Sprite&>(palm));
    h.add(palm.destroyed);
    h.add(palm.fallFrame);
}

void feed(StateHash& h, const Player& player) {
    h.add(static_cast<uint64_t>(kPlayer));
    h.add(player.side);
    h.add(player.points);
    h.add(player.computer);
    // The level is added only when it is not Normal; a null island adds nothing at all, while a
    // null palm slot adds kAbsent so the remaining palms keep their positions.
    if (player.level != ComputerLevel::Normal) {
        h.add(static_cast<uint8_t>(player.level));
    }
    if (player.island != nullptr) {
        feed(h, static_cast<const Sprite&>(*player.island));
    }
    for (const auto& palm : player.palms) {
        if (palm != nullptr) {
            feed(h, *palm);
        } else {
            h.add(static_cast<uint64_t>(kAbsent));
        }
    }
}

void feed(StateHash& h, const Bomb& bomb) {
    feed(h, static_cast<const Sprite&>(bomb));
    h.add(bomb.side);
    h.add(bomb.posX);
    h.add(bomb.posY);
    h.add(bomb.vx);
    h.add(bomb.vy);
}

void feed(StateHash& h, const Cannonball& ball) {
    feed(h, static_cast<const Sprite&>(ball));
    h.add(ball.side);
    h.add(static_cast<int32_t>(ball.kind));
    h.add(ball.posX);
    h.add(ball.posY);
    h.add(ball.vx);
    h.add(ball.vy);
}

void feed(StateHash& h, const Explosion& explosion) {
    feed(h, static_cast<const KorBase&>(explosion));
    h.add(explosion.gravity);
    h.add(explosion.particleCount);
    // Bounded by both the count and the array size: the full count is fed above, but at most
    // kMaxParticles particles are read.
    for (int32_t i = 0; i < explosion.particleCount && i < Explosion::kMaxParticles; ++i) {
        const Explosion::Particle& p = explosion.particles[i];
        h.add(p.posX);
        h.add(p.posY);
        h.add(p.vx);
        h.add(p.vy);
        h.add(p.life);
    }
}

// Any member of the match's lists, by what it is.
void feedMember(StateHash& h, const KorBase& object) {
    // Bomb and Cannonball are tested before Sprite because both convert to Sprite and would
    // otherwise be fed as plain splashes; anything that is neither a Sprite nor an Explosion gives
    // only its dead flag.
    if (const auto* bomb = dynamic_cast<const Bomb*>(&object)) {
        feed(h, *bomb);
    } else if (const auto* ball = dynamic_cast<const Cannonball*>(&object)) {
        feed(h, *ball);
    } else if (const auto* explosion = dynamic_cast<const Explosion*>(&object)) {
        feed(h, *explosion);
    } else if (const auto* sprite = dynamic_cast<const Sprite*>(&object)) {
        feed(h, *sprite);  // a splash
    } else {
        feed(h, object);
    }
}

// A null list adds kList then kAbsent, an empty one kList then a count of 0; members go in list
// order with the count after them.
void feed(StateHash& h, const KorListOwner* list) {
    h.add(static_cast<uint64_t>(kList));
    if (list == nullptr) {
        h.add(static_cast<uint64_t>(kAbsent));
        return;
    }
    uint64_t count = 0;
    for (const KorBase* object = list->children.head; object != nullptr;
         object = object->nextLink) {
        feedMember(h, *object);
        ++count;
    }
    h.add(count);
}

void feed(StateHash& h, const GameController& controller) {
    h.add(static_cast<uint64_t>(kController));
    feed(h, static_cast<const KorBase&>(controller));
    h.add(controller.phaseOver);
    h.add(controller.endCountdown);
    h.add(controller.day);
    h.add(controller.phase);
    if (controller.pause.paused()) {
        h.add(true);  // only then, so unpaused matches hash as they always have
    }
    // Null slots in players and units add kAbsent, so each present entry keeps its place in the
    // sequence.
    for (const auto& player : controller.players) {
        if (player != nullptr) {
            feed(h, *player);
        } else {
            h.add(static_cast<uint64_t>(kAbsent));
        }
    }
    for (const auto& unit : controller.units) {
        if (unit != nullptr) {
            feed(h, *unit);
        } else {
            h.add(static_cast<uint64_t>(kAbsent));
        }
    }
    feed(h, controller.bombs.get());
    feed(h, controller.cannonballs.get());
    feed(h, controller.splashes.get());
    feed(h, controller.explosions.get());
}

void feed(StateHash& h, const Messenger& messenger) {
    h.add(static_cast<uint64_t>(kMessenger));
    feed(h, static_cast<const KorBase&>(messenger));
    h.add(messenger.text);
    h.add(messenger.framesLeft);
}

void feed(StateHash& h, const EndScreen& screen) {
    h.add(static_cast<uint64_t>(kEndScreen));
    feed(h, static_cast<const KorBase&>(screen));
    h.add(screen.frames);
    h.add(screen.leftPoints);
    h.add(screen.rightPoints);
}

// The whole table is fed, then its front and rear positions.
void feed(StateHash& h, const Random& generator) {
    h.add(static_cast<uint64_t>(kGenerator));
    for (int32_t word : generator.state().table) {
        h.add(word);
    }
    h.add(generator.state().front);
    h.add(generator.state().rear);
}

template <typename T>
void feedIfPresent(StateHash& h, const T* object) {
    if (object != nullptr) {
        feed(h, *object);
    } else {
        h.add(static_cast<uint64_t>(kAbsent));
    }
}

}  // namespace

// The order below is part of the digest: menu, controller, messenger, end screen, the quit flag,
// the game's generator, then kFrame and the device's camera and frame count.
uint64_t gameStateHash(const TForm1& form) {
    StateHash h;
    feedIfPresent(h, form.menu.get());
    feedIfPresent(h, form.controller.get());
    feedIfPresent(h, form.messenger.get());
    feedIfPresent(h, form.endScreen.get());
    h.add(form.quitRequested);
    feed(h, gameRandom());
    h.add(static_cast<uint64_t>(kFrame));
    // A form without a device adds nothing after kFrame, not even kAbsent.
    if (form.device != nullptr) {
        // The camera, and the frames run so far.
        h.add(form.device->scrollX);
        h.add(form.device->scrollY);
        h.add(form.device->frameCount);
    }
    return h.value();
}

// With no controller neither the settings nor their marker are added, so the digest starts
// straight at the controller's kAbsent.
uint64_t matchStateHash(const TForm1& form) {
    StateHash h;
    if (form.controller != nullptr) {
        // The match's settings under the menu's marker and as the menu's numbers, so that
        // the digest is the one match journals have always held.
        const MatchSettings& settings = form.controller->settings;
        h.add(static_cast<uint64_t>(kMenu));
        h.add(static_cast<int32_t>(settings.leftComputer ? 1 : 0));
        h.add(static_cast<int32_t>(settings.rightComputer ? 1 : 0));
        h.add(settings.warDays);
        h.add(settings.palmTrees);
    }
    feedIfPresent(h, form.controller.get());
    feedIfPresent(h, form.messenger.get());
    feedIfPresent(h, form.endScreen.get());
    h.add(form.quitRequested);
    feed(h, gameRandom());
    if (form.device != nullptr) {
        h.add(form.device->scrollX);
        h.add(form.device->scrollY);
        h.add(form.device->frameCount);
    }
    return h.value();
}
