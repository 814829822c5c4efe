/*
 * Walks the child list once per call, running each child and deleting any that marked itself dead.
 */
#include "engine/core/KorBase.h"

void KorListOwner::update() {
    KorBase* current = children.head;
    while (current != nullptr) {
        KorBase* following = current->nextLink;
        current->update();
        if (current->dead) {
            children.remove(current);
            delete current;
        }
        current = following;
    }
}
