// The main form on the headless platform with every asset of the generated pack loaded, and a
// match set up for computer against computer; shared by the benchmarks that draw game scenes.
// One per process: the form is a singleton (`Form1`) and the pack is opened from the working
// directory, which this changes to the build folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/KorDX.h"
#include "engine/core/Random.h"
#include "engine/graphics/Surface.h"
#include "game/Cannonball.h"
#include "game/EndScreen.h"
#include "game/Explosion.h"
#include "game/GameController.h"
#include "game/MMenu.h"
#include "game/Messenger.h"
#include "game/Unit1.h"
#include "game/Vehicle.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/HeadlessMachine.h"

class GameWorld {
public:
    GameWorld() : parts_(platform::makeHeadlessMachine()) {
        const std::string pack = CORVANA_PACK_PATH;
        if (chdir(pack.substr(0, pack.rfind('/')).c_str()) != 0) {
            std::abort();
        }
        form_ = std::make_unique<TForm1>(parts_.platform);
        form_->FormActivate();
        form_->loadAssets();
        dx = form_->device.get();

        MMenu& menu = *form_->menu;
        menu.leftComputer = 0;
        menu.rightComputer = 0;
        dx->children.remove(form_->menu.get());
    }

    // A fresh match in phase p (0 morning, 1 noon, 2 afternoon), from a fixed seed.
    void startMatch(int p, unsigned seed) {
        unlinkScenes();
        gameRandom().seed(seed);
        form_->controller.reset();
        form_->controller = std::make_unique<GameController>(dx, form_->menu->settings());
        form_->controller->startPhase(p);
    }

    // The root list of the menu, the match or the end screen, after the two layers.
    void showMenu() {
        unlinkScenes();
        dx->add(form_->menu.get());
    }
    void showMatch() {
        unlinkScenes();
        dx->add(form_->controller.get());
        dx->add(form_->messenger.get());
    }
    // The two layers alone, the sky and the sea, as under a waiting screen.
    void showLayersOnly() { unlinkScenes(); }
    void showEndScreen() {
        unlinkScenes();
        if (!form_->endScreen) {
            form_->endScreen = std::make_unique<EndScreen>(dx, 12, 7);
        }
        dx->add(form_->endScreen.get());
    }

    // The afternoon's heaviest moment, set up again on the current match: the hunter near
    // a falling, smoking plane (15 puffs), two fresh 250-particle explosions and ten bullets.
    void stageDogfight() {
        GameController& match = *form_->controller;
        Vehicle& hunter = *match.units[0];
        Vehicle& victim = *match.units[1];
        trimRoot(form_->messenger.get());
        hunter.posX = 700;
        hunter.posY = 150;
        hunter.heading = 64;
        victim.posX = 940;
        victim.posY = 120;
        victim.state = Vehicle::State::Falling;  // falling: spins and smokes
        victim.health = 0;
        victim.vx = 1;
        victim.vy = 0;
        match.explosions->children.destroyAll();
        match.explosions->add(new Explosion(dx, 760, 200, 250, 1280, 0, 256, true));
        match.explosions->add(new Explosion(dx, 900, 160, 250, 1280, 0, 256, true));
        for (int i = 0; i < 15; ++i) {
            match.explosions->add(
                new Explosion(dx, 940 - 4 * i, 120 - 3 * i, 25, 512, 200, 192, false));
        }
        match.cannonballs->children.destroyAll();
        for (int i = 0; i < 10; ++i) {
            match.cannonballs->add(new Cannonball(dx, match, 0, 720 + 15 * i, 150 + 5 * i, 64, 20,
                                                  Cannonball::Bullet));
        }
    }

    // One pass of the main loop without presenting, pacing or polling.
    void frame() {
        dx->backBuffer->fill(nullptr, form_->skyColour);
        dx->KorListOwner::update();
    }

    // Drops everything after the two layers and the scene object itself.
    void trimRoot(KorBase* keepUpTo) {
        while (dx->children.tail != keepUpTo) {
            KorBase* extra = dx->children.tail;
            dx->children.remove(extra);
            delete extra;
        }
    }

    TForm1& form() { return *form_; }
    platform::HeadlessPlatform& parts() { return parts_; }
    KorDX* dx = nullptr;

private:
    void unlinkScenes() {
        for (KorBase* scene : {static_cast<KorBase*>(form_->menu.get()),
                               static_cast<KorBase*>(form_->controller.get()),
                               static_cast<KorBase*>(form_->messenger.get()),
                               static_cast<KorBase*>(form_->endScreen.get())}) {
            for (KorBase* node = dx->children.head; node != nullptr; node = node->nextLink) {
                if (node == scene) {
                    dx->children.remove(scene);
                    break;
                }
            }
        }
    }

    platform::HeadlessPlatform parts_;
    std::unique_ptr<TForm1> form_;
};
