// Engine objects and the intrusive lists that run and own them.
//
// Every engine and game object is a KorBase: an element of at most one intrusive doubly
// linked list, belonging to the display device (`owner`), updated once per frame, and
// destroyed by the list that runs it once it has set `dead`.
#pragma once

class KorBase;
class KorDX;

// The links every list element carries. A link never knows its list.
template <typename T>
class dlink {
public:
    dlink() = default;
    dlink(const dlink&) = delete;
    dlink& operator=(const dlink&) = delete;
    virtual ~dlink() = default;

    T* prevLink = nullptr;  // previous element; null for the head or when never linked
    T* nextLink = nullptr;  // next element; null for the tail or when never linked
};

// An owning intrusive list. Linking and unlinking are O(1) and allocate nothing.
// Destroying the list destroys every element still linked, head to tail.
template <typename T>
class dlist {
public:
    dlist() = default;
    dlist(const dlist&) = delete;
    dlist& operator=(const dlist&) = delete;
    ~dlist() { destroyAll(); }

    // Links `obj` as the new tail. `obj` must not be linked in any list.
    void append(T* obj) {
        if (head == nullptr) {
            head = tail = obj;
            obj->prevLink = nullptr;
            obj->nextLink = nullptr;
        } else {
            tail->nextLink = obj;
            obj->prevLink = tail;
            obj->nextLink = nullptr;
            tail = obj;
        }
    }

    // Unlinks `obj`, which must be an element of this list. `obj` is not destroyed and keeps
    // its own links, so a list run that already read it as its successor can go on from it.
    void remove(T* obj) {
        if (obj == head) {
            if (obj->nextLink == nullptr) {
                head = tail = nullptr;
            } else {
                head = obj->nextLink;
                head->prevLink = nullptr;
            }
        } else if (obj == tail) {
            tail = obj->prevLink;
            tail->nextLink = nullptr;
        } else {
            obj->prevLink->nextLink = obj->nextLink;
            obj->nextLink->prevLink = obj->prevLink;
        }
    }

    // Destroys every element, head to tail; the list is empty afterwards.
    void destroyAll() {
        while (head != nullptr) {
            T* obj = head;
            head = obj->nextLink;
            delete obj;
        }
        tail = nullptr;
    }

    bool empty() const { return head == nullptr; }

    T* head = nullptr;
    T* tail = nullptr;
};

// The base of every engine and game object.
class KorBase : public dlink<KorBase> {
public:
    explicit KorBase(KorDX* device) : owner(device) {}
    ~KorBase() override = default;

    // One step of the object per frame; objects draw themselves here.
    virtual void update() {}

    KorDX* owner;       // the display device; null only in the device itself. Not owned.
    bool dead = false;  // set to have the list that next runs this object destroy it
};

// A KorBase that owns a list of children and runs them in its update.
class KorListOwner : public KorBase {
public:
    explicit KorListOwner(KorDX* device) : KorBase(device) {}
    ~KorListOwner() override = default;  // `children` destroys what is still linked

    // Takes ownership: links `obj` as the last child.
    void add(KorBase* obj) { children.append(obj); }

    // Updates every child head to tail; a child that is dead after its own update is
    // unlinked and destroyed at once. Each successor is read before the update, so a child
    // may remove itself (or add others) during its update.
    void update() override;

    dlist<KorBase> children;
};
