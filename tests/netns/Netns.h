// Network namespaces for the match server's tests: a "public" network with the server on it,
// homes behind routers that masquerade as home routers do, and the programs started inside
// them. Everything made here carries the test process's id in its name and goes again when
// the object does.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace netns {

// Runs a shell command; its exit code, and what it wrote (both streams) into `output`.
int sh(const std::string& command, std::string* output = nullptr);

// A program running in a namespace, its standard output read line by line.
class Process {
public:
    Process(const std::string& ns, const std::vector<std::string>& argv);
    ~Process();  // kills it if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The first line starting with `prefix` (from those read so far or arriving within
    // `timeoutMs`), or "" when none came.
    std::string waitFor(const std::string& prefix, uint64_t timeoutMs);
    // Waits up to `timeoutMs` for the exit; its code, or -1 when it has not ended.
    int wait(uint64_t timeoutMs);
    void kill();
    // Every line so far, for failure messages.
    std::string transcript() const;

private:
    bool readSome(int timeoutMs);

    pid_t pid_ = -1;
    int fd_ = -1;
    int status_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
    std::size_t scanned_ = 0;
};

class Topology {
public:
    // What the machine lacks for the tests, or "" when it can build namespaces.
    static std::string missing();

    // "pub" routes between the server's namespace "srv" (203.0.113.1) and routers ra, rb and
    // rc (public addresses 198.51.100.6, .10 and .14), so that the way from one home to
    // another crosses a router of the internet's, as it does out there. The routers
    // masquerade their homes' 10.0.{1,2,3}.0/24, rc with a random port for every new
    // destination (a symmetric NAT). Hosts a1, a2 and a3 live behind ra (one bridge), b1 behind rb,
    // c1 behind rc.
    Topology();
    ~Topology();
    Topology(const Topology&) = delete;
    Topology& operator=(const Topology&) = delete;

    bool ok() const { return error_.empty(); }
    // Why not even a namespace could be made (no rights here), or "".
    const std::string& refused() const { return refused_; }
    const std::string& error() const { return error_; }
    // The full namespace name of "pub", "a1", "ra", ...
    std::string ns(const std::string& name) const { return prefix_ + name; }
    // Drops UDP from router `router`'s home to the server's port.
    bool blockServer(const std::string& router, uint16_t port);
    // Router `router` forwards nothing, its home's link dark (`dark`), or again all it did;
    // its address mappings stay as they were.
    bool cut(const std::string& router, bool dark);

private:
    void run(const std::string& command);  // queued for commit()
    void commit();
    void add(const std::string& name);
    void router(const std::string& name, int home, bool symmetric);
    void hostIn(const std::string& name, const std::string& router, int home, int last);

    std::string prefix_;
    std::vector<std::string> made_;
    std::string error_;
    std::string refused_;
    std::string script_;
};

}  // namespace netns
