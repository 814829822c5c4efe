/*
 * Builds throwaway network namespaces for tests by running ip and nft through a shell, and runs
 * programs inside them. Topology collects commands with run() and executes them all in one shell
 * at commit(). The first add() runs on its own, so that missing rights or a missing nftables show
 * up in refused_. Once error_ is set, commit() runs nothing more, so ok() keeps reporting the
 * first failure. Process spawns "ip netns exec" with both output streams on a pipe. readSome()
 * splits that output into lines_, and waitFor() and wait() read them.
 */
#include "tests/netns/Netns.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>

// Handed to posix_spawnp so the spawned ip inherits this process's environment.
extern char** environ;

namespace netns {

namespace {

// Steady clock, so only differences between readings matter; callers use it for deadlines only.
uint64_t wallMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Every namespace name is this tag, the owning pid and a dash; the constructor's cleanup parses
// names back by it and skips its four characters.
const char* const kTag = "cvns";

// For a single-quoted shell word.
std::string quoted(const std::string& text) {
    // Each quote closes the word, adds an escaped quote and reopens it: it's becomes it'\''s,
    // which the shell reads back as it's.
    std::string out;
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

int sh(const std::string& command, std::string* output) {
    // Redirecting stderr into the pipe puts error messages in `output` too.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::array<char, 512> buffer{};
    std::string text;
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        text += buffer.data();
    }
    const int status = pclose(pipe);
    if (output != nullptr) {
        *output = text;
    }
    // A command ended by a signal gives -1, the same as a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Process::Process(const std::string& ns, const std::vector<std::string>& argv) {
    std::vector<std::string> full = {"ip", "netns", "exec", ns};
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (std::string& a : full) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    int fds[2];
    // On failure the constructor returns with pid_ and fd_ still -1, so wait() and waitFor()
    // return at once.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // When the spawn fails, pid_ is set back to -1, but fd_ is still kept; its writer is closed,
    // so the first read sees end of file.
    if (posix_spawnp(&pid_, "ip", &actions, nullptr, args.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read() would never report end of file after the child
    // exits.
    close(fds[1]);
    fd_ = fds[0];
}

Process::~Process() {
    kill();
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool Process::readSome(int timeoutMs) {
    if (fd_ < 0) {
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) {
        return false;
    }
    std::array<char, 4096> buffer{};
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    // Zero means end of file: closing and clearing fd_ is how waitFor() learns the stream has
    // ended.
    if (n <= 0) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    pending_.append(buffer.data(), static_cast<std::size_t>(n));
    // Only complete lines move to lines_; an unfinished tail waits in pending_. For example
    // "ab\ncd" gives the line "ab" and leaves "cd".
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        lines_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
    return true;
}

std::string Process::waitFor(const std::string& prefix, uint64_t timeoutMs) {
    const uint64_t end = wallMs() + timeoutMs;
    for (;;) {
        // scanned_ carries over between calls, so a line already passed over is never checked
        // again, even against a different prefix.
        for (; scanned_ < lines_.size(); ++scanned_) {
            if (lines_[scanned_].rfind(prefix, 0) == 0) {
                return lines_[scanned_++];
            }
        }
        const uint64_t now = wallMs();
        // Gives up at the deadline or once the pipe has closed; a plain poll timeout with the pipe
        // still open loops back to scan again.
        if (now >= end || (!readSome(static_cast<int>(end - now)) && fd_ < 0)) {
            return "";
        }
    }
}

int Process::wait(uint64_t timeoutMs) {
    const uint64_t end = wallMs() + timeoutMs;
    while (pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A signal is reported as 128 plus its number, as shells do: SIGKILL gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        const uint64_t now = wallMs();
        if (now >= end) {
            return -1;
        }
        // Reading keeps the pipe from filling up while we wait.
        if (!readSome(static_cast<int>(std::min<uint64_t>(end - now, 20)))) {
            // readSome() fails at once when the pipe is already closed, so this sleep keeps the
            // loop from spinning.
            usleep(1000);
        }
    }
    // Drains what is already buffered without blocking, so transcript() holds the full output.
    while (readSome(0)) {
    }
    return status_;
}

void Process::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // The blocking waitpid reaps the killed child so it does not linger as a zombie.
        waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = 128 + SIGKILL;
    }
}

std::string Process::transcript() const {
    std::string text;
    for (const std::string& line : lines_) {
        text += "  | " + line + "\n";
    }
    return text + "  | " + pending_;
}

std::string Topology::missing() {
    // The checks run in order, and the first one missing is the one reported.
    if (geteuid() != 0) {
        return "building network namespaces needs root";
    }
    if (sh("command -v ip") != 0) {
        return "the ip command (iproute2) is not installed";
    }
    if (sh("command -v nft") != 0) {
        return "the nft command (nftables) is not installed";
    }
    return "";
}

// For pid 4321 the prefix is "cvns4321-", so ns("pub") is "cvns4321-pub".
Topology::Topology() : prefix_(std::string(kTag) + std::to_string(getpid()) + "-") {
    // Namespaces of test processes that died before cleaning up.
    std::string list;
    sh("ip netns list", &list);
    // The pid lies between the tag and the dash: "cvns99-srv" gives 99. When kill(pid, 0) fails,
    // the namespace is deleted.
    for (std::size_t at = 0; (at = list.find(kTag, at)) != std::string::npos;) {
        const std::size_t dash = list.find('-', at);
        const std::size_t space = list.find_first_of(" \n", at);
        const std::string name = list.substr(at, space - at);
        const int pid = std::atoi(list.substr(at + 4, dash - at - 4).c_str());
        if (pid > 0 && ::kill(pid, 0) != 0) {
            sh("ip netns del " + name);
        }
        at = space == std::string::npos ? list.size() : space;
    }

    // pub comes first, so that the router veths can put their peers in it. Routers come before
    // hosts, whose peers go into the routers.
    add("pub");
    run("ip netns exec " + ns("pub") + " sysctl -qw net.ipv4.ip_forward=1");
    add("srv");
    run("ip link add name eth netns " + ns("srv") + " type veth peer name srv netns " + ns("pub"));
    run("ip -n " + ns("pub") + " addr add 203.0.113.254/24 dev srv");
    run("ip -n " + ns("pub") + " link set srv up");
    run("ip -n " + ns("srv") + " addr add 203.0.113.1/24 dev eth");
    run("ip -n " + ns("srv") + " link set eth up");
    run("ip -n " + ns("srv") + " route add default via 203.0.113.254");
    router("ra", 1, false);
    router("rb", 2, false);
    router("rc", 3, true);
    hostIn("a1", "ra", 1, 2);
    hostIn("a2", "ra", 1, 3);
    hostIn("a3", "ra", 1, 4);
    hostIn("b1", "rb", 2, 2);
    hostIn("c1", "rc", 3, 2);
    // Until here everything after the first namespace was only queued.
    commit();
}

Topology::~Topology() {
    // Namespaces are deleted in reverse order of creation.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        sh("ip netns del " + *it);
    }
}

void Topology::run(const std::string& command) {
    script_ += command + "\n";
}

void Topology::commit() {
    // One shell for the lot: a shell and its commands started one by one cost seconds.
    std::string output;
    // sh -e stops at the first failing command, and -x echoes each command, so the error text
    // shows which one failed.
    if (error_.empty() && !script_.empty() &&
        sh("sh -exc '" + quoted(script_) + "'", &output) != 0) {
        error_ = "building the namespaces failed:\n" + output;
    }
    script_.clear();
}

void Topology::add(const std::string& name) {
    // Only the very first namespace is made directly, as a probe; every later one is queued into
    // the script.
    if (made_.empty() && error_.empty()) {
        std::string output;
        if (sh("ip netns add " + ns(name), &output) != 0) {
            refused_ = "\"ip netns add\" failed: " + output;
            error_ = refused_;
            return;
        }
        // Recorded before the nft probe, so the destructor removes it even when nftables turns out
        // to be unusable.
        made_.push_back(ns(name));
        // A kernel without nftables (or a container that hides it) cannot masquerade.
        if (sh("ip netns exec " + ns(name) + " nft list tables", &output) != 0) {
            refused_ = "nftables does not work here: " + output;
            error_ = refused_;
            return;
        }
        run("ip -n " + ns(name) + " link set lo up");
        return;
    }
    run("ip netns add " + ns(name));
    made_.push_back(ns(name));
    run("ip -n " + ns(name) + " link set lo up");
}

void Topology::router(const std::string& name, int home, bool symmetric) {
    const std::string r = ns(name);
    const std::string link = "198.51.100.";
    add(name);
    run("ip link add name wan netns " + r + " type veth peer name " + name + " netns " + ns("pub"));
    // Home n gets the /30 at 4n: pub holds 4n+1 and the router holds 4n+2. For rb (home 2) that is
    // .9 and .10.
    run("ip -n " + ns("pub") + " addr add " + link + std::to_string(4 * home + 1) + "/30 dev " +
        name);
    run("ip -n " + ns("pub") + " link set " + name + " up");
    run("ip -n " + r + " addr add " + link + std::to_string(4 * home + 2) + "/30 dev wan");
    run("ip -n " + r + " link set wan up");
    run("ip -n " + r + " route add default via " + link + std::to_string(4 * home + 1));
    run("ip -n " + r + " link add name lan type bridge");
    run("ip -n " + r + " addr add 10.0." + std::to_string(home) + ".1/24 dev lan");
    run("ip -n " + r + " link set lan up");
    run("ip netns exec " + r + " sysctl -qw net.ipv4.ip_forward=1");
    run("ip netns exec " + r + " nft add table ip nat");
    run("ip netns exec " + r +
        " nft add chain ip nat post '{ type nat hook postrouting priority srcnat; }'");
    // fully-random draws a new source port for each mapping, which is what makes rc a symmetric
    // NAT.
    run("ip netns exec " + r + " nft add rule ip nat post oifname wan masquerade" +
        (symmetric ? " fully-random" : ""));
}

void Topology::hostIn(const std::string& name, const std::string& router, int home, int last) {
    const std::string h = ns(name);
    const std::string lan = "10.0." + std::to_string(home) + ".";
    add(name);
    run("ip link add name eth netns " + h + " type veth peer name " + name + " netns " +
        ns(router));
    // The host's peer joins the router's lan bridge, so all hosts of one home share a segment.
    run("ip -n " + ns(router) + " link set " + name + " master lan up");
    run("ip -n " + h + " addr add " + lan + std::to_string(last) + "/24 dev eth");
    run("ip -n " + h + " link set eth up");
    run("ip -n " + h + " route add default via " + lan + "1");
}

bool Topology::blockServer(const std::string& router, uint16_t port) {
    const std::string r = "ip netns exec " + ns(router) + " nft ";
    run(r + "add table ip filter");
    // The forward hook sees only traffic routed through the router, so the router's own packets
    // still reach the server.
    run(r + "add chain ip filter toserver '{ type filter hook forward priority filter; }'");
    run(r + "add rule ip filter toserver ip daddr 203.0.113.1 udp dport " + std::to_string(port) +
        " drop");
    commit();
    // ok() also reflects any failure from earlier commits.
    return ok();
}

bool Topology::cut(const std::string& router, bool dark) {
    const std::string r = "ip netns exec " + ns(router) + " nft ";
    // Going dark adds a forward chain with a drop policy. Coming back deletes the whole cut table
    // and leaves the nat table, so existing mappings survive.
    if (dark) {
        run(r + "add table ip cut");
        run(r +
            "add chain ip cut dark '{ type filter hook forward priority filter; policy drop; }'");
    } else {
        run(r + "delete table ip cut");
    }
    commit();
    return ok();
}

}  // namespace netns
