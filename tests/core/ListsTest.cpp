// Engine objects and their owning lists: order of the run, removal and death during a run,
// destruction head to tail.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/KorBase.h"

namespace {

// A child that writes "u<name>" when updated and "d<name>" when destroyed into a shared
// journal, and runs an optional action during its update.
class Probe final : public KorBase {
public:
    Probe(std::string probeName, std::vector<std::string>& journal)
        : KorBase(nullptr), name(std::move(probeName)), journal_(journal) {}
    // Writing "d" here shows the tests when and in what order a list destroys its children.
    ~Probe() override { journal_.push_back("d" + name); }
    void update() override {
        journal_.push_back("u" + name);
        // A test sets this action to add, remove or mark children while a run is in progress.
        if (onUpdate) {
            onUpdate();
        }
    }

    std::string name;
    // Tests that need the action to run once clear it from inside the action itself.
    std::function<void()> onUpdate;

private:
    // Held by reference, so the journal must outlive every probe that writes to it.
    std::vector<std::string>& journal_;
};

using Journal = std::vector<std::string>;

struct Fixture {
    // Declared before owner, so it is destroyed after it: the children the owner destroys still
    // have a journal to write "d" into.
    Journal journal;
    KorListOwner owner{nullptr};

    // Each probe is created on the heap and handed to the owner's list, which destroys it later.
    Probe* add(const std::string& name) {
        auto* probe = new Probe(name, journal);
        owner.add(probe);
        return probe;
    }
    void run() { owner.update(); }
    std::vector<std::string> order() const {
        std::vector<std::string> names;
        // Walks head to tail through nextLink. The cast holds because only Probes are ever added.
        for (KorBase* at = owner.children.head; at != nullptr; at = at->nextLink) {
            names.push_back(static_cast<Probe*>(at)->name);
        }
        return names;
    }
};

}  // namespace

TEST(Lists, EmptyRunAndEmptyDestructionDoNothing) {
    Fixture f;
    f.run();
    EXPECT_TRUE(f.owner.children.empty());
    EXPECT_EQ(f.owner.children.tail, nullptr);
    f.owner.children.destroyAll();
    EXPECT_TRUE(f.journal.empty());
}

TEST(Lists, RunUpdatesInOrderOfAdding) {
    Fixture f;
    f.add("A");
    f.add("B");
    f.add("C");
    f.run();
    EXPECT_EQ(f.journal, (Journal{"uA", "uB", "uC"}));
}

TEST(Lists, RemoveKeepsLinksConsistent) {
    struct Case {
        const char* what;
        int count;
        int removeIndex;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"only element", 1, 0, {}},          {"head of two", 2, 0, {"1"}},
        {"tail of three", 3, 2, {"0", "1"}}, {"middle of three", 3, 1, {"0", "2"}},
        {"head of three", 3, 0, {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        std::vector<Probe*> probes;
        for (int i = 0; i < c.count; ++i) {
            probes.push_back(f.add(std::to_string(i)));
        }
        Probe* removed = probes[c.removeIndex];
        // The links are saved to check that remove() does not clear them.
        KorBase* oldPrev = removed->prevLink;
        KorBase* oldNext = removed->nextLink;
        f.owner.children.remove(removed);

        EXPECT_EQ(f.order(), c.left);
        // remove() leaves the removed element's own links alone.
        EXPECT_EQ(removed->prevLink, oldPrev);
        EXPECT_EQ(removed->nextLink, oldNext);
        dlist<KorBase>& list = f.owner.children;
        // The head and the tail must be null together.
        EXPECT_EQ(list.head == nullptr, list.tail == nullptr);
        if (list.head != nullptr) {
            EXPECT_EQ(list.head->prevLink, nullptr);
            EXPECT_EQ(list.tail->nextLink, nullptr);
            EXPECT_EQ(static_cast<Probe*>(list.head)->name, c.left.front());
            EXPECT_EQ(static_cast<Probe*>(list.tail)->name, c.left.back());
        }
        // A removed probe no longer belongs to the list, so the test deletes it itself.
        delete removed;
    }
}

TEST(Lists, ChildDeadAfterItsOwnUpdateIsDestroyedAtOnce) {
    Fixture f;
    Probe* only = f.add("A");
    // The journal shows "dA" right after "uA": the run destroys a child that became dead during
    // its own update.
    only->onUpdate = [only] { only->dead = true; };
    f.run();
    EXPECT_EQ(f.journal, (Journal{"uA", "dA"}));
    EXPECT_EQ(f.owner.children.head, nullptr);
    EXPECT_EQ(f.owner.children.tail, nullptr);
}

TEST(Lists, ChildAddedDuringTheLastUpdateWaitsForTheNextRun) {
    Fixture f;
    f.add("A");
    Probe* last = f.add("B");
    // B is the tail when it adds N. The test expects N to be updated only on the next run.
    last->onUpdate = [&f, last] {
        last->onUpdate = nullptr;
        f.add("N");
    };
    f.run();
    EXPECT_EQ(f.journal, (Journal{"uA", "uB"}));
    f.run();
    EXPECT_EQ(f.journal, (Journal{"uA", "uB", "uA", "uB", "uN"}));
}

TEST(Lists, ChildAddedBeforeTheEndRunsInTheSameRun) {
    Fixture f;
    Probe* first = f.add("A");
    f.add("B");
    // N is appended while A runs, before the walk reaches the tail B, and is updated in the same
    // run.
    first->onUpdate = [&f, first] {
        first->onUpdate = nullptr;
        f.add("N");
    };
    f.run();
    EXPECT_EQ(f.journal, (Journal{"uA", "uB", "uN"}));
}

TEST(Lists, EarlierMarksLaterDeadSameRunLaterMarksEarlierNextRun) {
    Fixture f;
    Probe* a = f.add("A");
    Probe* b = f.add("B");
    Probe* c = f.add("C");
    // A marks B before B's turn, so B is updated and then destroyed in the same run. C marking A
    // comes after A's turn, so A is destroyed on the next run, as "uA", "dA".
    a->onUpdate = [b] { b->dead = true; };
    f.run();
    EXPECT_EQ(f.journal, (Journal{"uA", "uB", "dB", "uC"}));

    f.journal.clear();
    a->onUpdate = nullptr;
    c->onUpdate = [a] { a->dead = true; };
    f.run();
    EXPECT_EQ(f.journal, (Journal{"uA", "uC"}));
    c->onUpdate = nullptr;
    f.journal.clear();
    f.run();
    EXPECT_EQ(f.journal, (Journal{"uA", "dA", "uC"}));
    EXPECT_EQ(f.order(), (std::vector<std::string>{"C"}));
}

TEST(Lists, ChildRemovingItselfSurvivesAndCanComeBackAsTail) {
    Fixture f;
    f.add("A");
    Probe* b = f.add("B");
    f.add("C");
    // B takes itself out during its update. The run still reaches C, B is not destroyed, and
    // adding B again puts it at the tail.
    b->onUpdate = [&f, b] { f.owner.children.remove(b); };
    f.run();
    EXPECT_EQ(f.journal, (Journal{"uA", "uB", "uC"}));
    EXPECT_EQ(f.order(), (std::vector<std::string>{"A", "C"}));

    b->onUpdate = nullptr;
    f.owner.add(b);
    EXPECT_EQ(f.order(), (std::vector<std::string>{"A", "C", "B"}));
}

TEST(Lists, RemovedSuccessorIsStillUpdatedAndTheRunGoesOnFromItsOldLink) {
    Fixture f;
    Probe* a = f.add("A");
    Probe* b = f.add("B");
    f.add("C");
    // A takes B out after the run has read B as its successor.
    a->onUpdate = [&f, b] { f.owner.children.remove(b); };
    f.run();
    EXPECT_EQ(f.journal, (Journal{"uA", "uB", "uC"}));
    EXPECT_EQ(f.order(), (std::vector<std::string>{"A", "C"}));
    delete b;
}

TEST(Lists, DeadFlagInAListThatIsNeverRunChangesNothing) {
    Journal journal;
    {
        KorListOwner assets(nullptr);
        auto* p = new Probe("A", journal);
        assets.add(p);
        // The dead flag is acted on only by a run. This list is never run, so the probe stays in
        // it and is destroyed only when the list goes out of scope.
        p->dead = true;
        EXPECT_EQ(assets.children.head, p);
        EXPECT_TRUE(journal.empty());
    }
    EXPECT_EQ(journal, (Journal{"dA"}));
}

TEST(Lists, DestroyingTheOwnerDestroysChildrenHeadToTailBeforeItself) {
    Journal journal;
    class Owner final : public KorListOwner {
    public:
        explicit Owner(Journal& j) : KorListOwner(nullptr), journal_(j) {}
        ~Owner() override { journal_.push_back("owner body"); }

    private:
        Journal& journal_;
    };
    auto* owner = new Owner(journal);
    for (const char* name : {"A", "B", "C"}) {
        owner->add(new Probe(name, journal));
    }
    KorBase* asBase = owner;
    // Deleting through a KorBase pointer still reaches Owner's destructor.
    delete asBase;
    // The owner's own destructor body runs first; its children list then empties head to
    // tail, all before the owner's memory is released.
    EXPECT_EQ(journal, (Journal{"owner body", "dA", "dB", "dC"}));
}
