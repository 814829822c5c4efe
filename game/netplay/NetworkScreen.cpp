/*
 * Runs the network-play screen one menu frame at a time. menuFrame opens it on F1 and moves the
 * selection over host, join and the games the LAN picker has found. Return goes to choose and Tab
 * goes to watch; each calls its injected factory and attaches what it gets to the shell. Once a
 * session or a watching exists, the screen only reports on it through lines(). Each time the
 * screen opens, forgetEnded drops a session or watching whose phase is Alone and keeps its notice.
 * One that cannot detach is parked in retired_ until the screen is destroyed.
 */
#include "game/netplay/NetworkScreen.h"

#include <algorithm>
#include <array>
#include <utility>

#include "game/GameShell.h"
#include "game/netplay/LanPicker.h"
#include "game/netplay/Session.h"
#include "game/netplay/WatchSession.h"
#include "platform/KeyCodes.h"

namespace netplay {

namespace {

// Pixel rows for the shell's draw calls. lines() starts at kFirstLineY and moves down kLineStep
// per line, so the twelfth line (200 + 11 * 22 = 442) would fall below the footer at 440.
constexpr int32_t kTitleY = 140;
constexpr int32_t kFirstLineY = 200;
constexpr int32_t kLineStep = 22;
constexpr int32_t kFootY = 440;
constexpr int32_t kSecondFootY = kFootY + kLineStep;
// type() drops any key pressed once typed_ holds this many characters.
constexpr std::size_t kMaxTyped = 64;  // a host name and a port, with room to spare

// One key type() watches, and the character it appends when that key is hit.
struct TypedKey {
    uint8_t code;
    char letter;
};
// What a code or an address is typed with.
constexpr std::array<TypedKey, 39> kTypedKeys = {{
    {DIK_A, 'a'}, {DIK_B, 'b'},     {DIK_C, 'c'},      {DIK_D, 'd'},         {DIK_E, 'e'},
    {DIK_F, 'f'}, {DIK_G, 'g'},     {DIK_H, 'h'},      {DIK_I, 'i'},         {DIK_J, 'j'},
    {DIK_K, 'k'}, {DIK_L, 'l'},     {DIK_M, 'm'},      {DIK_N, 'n'},         {DIK_O, 'o'},
    {DIK_P, 'p'}, {DIK_Q, 'q'},     {DIK_R, 'r'},      {DIK_S, 's'},         {DIK_T, 't'},
    {DIK_U, 'u'}, {DIK_V, 'v'},     {DIK_W, 'w'},      {DIK_X, 'x'},         {DIK_Y, 'y'},
    {DIK_Z, 'z'}, {DIK_0, '0'},     {DIK_1, '1'},      {DIK_2, '2'},         {DIK_3, '3'},
    {DIK_4, '4'}, {DIK_5, '5'},     {DIK_6, '6'},      {DIK_7, '7'},         {DIK_8, '8'},
    {DIK_9, '9'}, {DIK_MINUS, '-'}, {DIK_PERIOD, '.'}, {DIK_SEMICOLON, ':'},  // with or without
                                                                              // shift: a port
                                                                              // follows a colon
}};

}  // namespace

// Only `session` may come in as a raw pointer; the screen owns the sessions and watchings it
// starts, through own_ and watching_.
NetworkScreen::NetworkScreen(Start start, Watch watch, Search search, Clock clock, Session* session)
    : start_(std::move(start)),
      startWatch_(std::move(watch)),
      search_(std::move(search)),
      clock_(std::move(clock)),
      session_(session) {}

NetworkScreen::~NetworkScreen() {
    // Newest first: each gives the machine's keyboard back to the one before it.
    own_.reset();
    watching_.reset();
    // Popping from the back destroys the last retired observer first, which fixes the order the
    // keyboard is handed back in.
    while (!retired_.empty()) {
        retired_.pop_back();
    }
}

// Must come before any menuFrame call, since every frame dereferences shell_.
void NetworkScreen::attach(GameShell& shell) {
    shell_ = &shell;
    shell.addObserver(*this);
    shell.addMenuHint("F1 network play");
}

// A watching is checked first, and returning after it leaves any session for the next opening.
void NetworkScreen::forgetEnded() {
    if (watching_ != nullptr && watching_->phase() == WatchSession::Phase::Alone) {
        error_ = watching_->notice();
        watched_ = watching_->lastSummary();
        // A watching that cannot detach is kept alive in retired_ rather than destroyed.
        if (!watching_->detach()) {
            retired_.push_back(std::move(watching_));
        }
        watching_.reset();
        return;
    }
    // A session still running stays, and the screen goes on showing its state.
    if (session_ == nullptr || session_->phase() != Session::Phase::Alone) {
        return;
    }
    error_ = session_->notice();
    // A command-line session has no own_, so only the pointer is dropped; an owned one that cannot
    // detach goes to retired_.
    if (own_ != nullptr && !own_->detach()) {
        retired_.push_back(std::move(own_));
    }
    own_.reset();
    session_ = nullptr;
}

void NetworkScreen::close() {
    open_ = false;
    picker_.reset();
}

// Picks one of three layouts: the watching's state, the session's state, or the offer list whose
// indices match selected_ (0 host, 1 join, 2 + i for the i-th game found).
std::vector<std::string> NetworkScreen::lines() const {
    std::vector<std::string> lines;
    const auto mark = [this](std::size_t line) { return selected_ == line ? "> " : "  "; };
    if (watching_ != nullptr) {
        lines.push_back("watching " + watchedTarget_);
        lines.emplace_back(watching_->connected() ? "connected" : "not connected yet");
        if (!watching_->lastSummary().empty()) {
            lines.push_back(watching_->lastSummary());
        }
        return lines;
    }
    if (session_ != nullptr) {
        const std::string code = session_->matchCode();
        if (!code.empty()) {
            lines.push_back("match code " + code);
        }
        const std::string status = session_->statusLine();
        if (!status.empty()) {
            lines.push_back(status);
        }
        // The path text is shown only when connected and non-empty; otherwise a plain connected or
        // not-connected line is shown.
        lines.push_back(session_->connected() && !session_->path().empty()
                            ? "connection " + session_->path()
                            : (session_->connected() ? "connected" : "not connected yet"));
        return lines;
    }
    lines.push_back(mark(0) + std::string("host a match"));
    // The trailing underscore acts as a cursor and appears only while the join line is selected.
    lines.push_back(mark(1) + std::string("join: ") + typed_ + (selected_ == 1 ? "_" : ""));
    if (picker_ != nullptr) {
        const auto& shown = picker_->shown();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            lines.push_back(mark(2 + i) + LanPicker::describe(shown[i]));
        }
        if (shown.empty()) {
            lines.emplace_back("  no game found on the local network yet");
        }
    }
    if (!watched_.empty()) {
        lines.push_back(watched_);
    }
    if (!error_.empty()) {
        lines.push_back(error_);
    }
    return lines;
}

// Called only while the join line is selected. Backspace is handled before new keys, and keys hit
// in the same frame are appended in table order, not press order.
void NetworkScreen::type() {
    if (shell_->keyHit(DIK_BACK) && !typed_.empty()) {
        typed_.pop_back();
    }
    for (const TypedKey& key : kTypedKeys) {
        if (shell_->keyHit(key.code) && typed_.size() < kMaxTyped) {
            typed_ += key.letter;
        }
    }
}

std::string NetworkScreen::chosenTarget() {
    if (selected_ == 1) {
        if (typed_.empty()) {
            error_ = "type a match code or the host's address";
        }
        return typed_;
    }
    const std::size_t game = selected_ - 2;
    if (selected_ < 2 || picker_ == nullptr || game >= picker_->shown().size()) {
        return "";
    }
    // A found game is returned as its endpoint text.
    return net::toString(picker_->shown()[game].game);
}

// Hosting needs no target; an empty join target stops here, with any error already set by
// chosenTarget.
void NetworkScreen::choose() {
    Request request;
    request.hosting = selected_ == 0;
    if (!request.hosting) {
        request.target = chosenTarget();
        if (request.target.empty()) {
            return;
        }
    }
    std::string error;
    // On failure the factory returns null and fills `error`, which the screen then shows.
    own_ = start_(request, error);
    if (own_ == nullptr) {
        error_ = error;
        return;
    }
    error_.clear();
    watched_.clear();
    // session_ now points into own_. close() sets open_ to false, so menuFrame hands the frame
    // back.
    session_ = own_.get();
    session_->attach(*shell_);
    close();
}

// Tab on the host line, or with no watch factory given, does nothing.
void NetworkScreen::watch() {
    const std::string target = chosenTarget();
    if (target.empty() || !startWatch_) {
        return;
    }
    std::string error;
    watching_ = startWatch_(target, error);
    if (watching_ == nullptr) {
        error_ = error;
        return;
    }
    error_.clear();
    watched_.clear();
    watchedTarget_ = target;
    watching_->attach(*shell_);
    close();
}

// Returns false only while closed and F1 is not hit; otherwise the screen has taken the frame.
bool NetworkScreen::menuFrame() {
    if (!open_) {
        if (!shell_->keyHit(DIK_F1)) {
            return false;
        }
        open_ = true;
        selected_ = 0;
        error_.clear();
        forgetEnded();
        // The LAN search runs only while there is something to offer.
        if (session_ == nullptr && watching_ == nullptr && search_) {
            picker_ = search_();
        }
    }
    // Escape closes the screen but leaves any session or watching running.
    if (shell_->keyHit(DIK_ESCAPE)) {
        close();
        return true;
    }
    // The found list can change on each poll, so the selection is clamped below. For example,
    // selected_ 4 with the list down to one game gives count 3, so selected_ becomes 2.
    if (picker_ != nullptr) {
        picker_->poll(clock_());
    }
    const bool offering = session_ == nullptr && watching_ == nullptr;
    if (offering) {
        const std::size_t count = 2 + (picker_ != nullptr ? picker_->shown().size() : 0);
        if (shell_->keyHit(DIK_UP) && selected_ > 0) {
            --selected_;
        }
        if (shell_->keyHit(DIK_DOWN) && selected_ + 1 < count) {
            ++selected_;
        }
        selected_ = std::min(selected_, count - 1);
        if (selected_ == 1) {
            type();
        }
        // If choose fails and the screen stays open, Tab is still checked in the same frame.
        if (shell_->keyHit(DIK_RETURN)) {
            choose();
            if (!open_) {
                return true;  // the session has the menu from the next frame on
            }
        }
        if (shell_->keyHit(DIK_TAB)) {
            watch();
            if (!open_) {
                return true;
            }
        }
    }
    shell_->drawTitleLine(kTitleY, "network play");
    int32_t y = kFirstLineY;
    for (const std::string& line : lines()) {
        shell_->drawStatusLine(y, line);
        y += kLineStep;
    }
    shell_->drawStatusLine(kFootY, offering
                                       ? "up and down choose, return takes it, escape goes back"
                                       : "escape goes back");
    if (offering) {
        shell_->drawStatusLine(kSecondFootY, "tab watches the host's matches instead");
    }
    return true;
}

}  // namespace netplay
