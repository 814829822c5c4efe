/*
 * Implements list, extract and build over the packfile functions, writing to the given streams and
 * returning 0 on success, 1 on failure and 2 on bad usage. Extraction checks all names before
 * touching the disk, then checks each target's resolved folder against the resolved root. Building
 * gathers regular files and leaves the name checks to writePack.
 */
#include "tools/pack/PackTool.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tools/packfile/PackFile.h"

namespace fs = std::filesystem;

int listPack(const std::string& pack, std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> bytes;
    std::vector<packfile::Record> records;
    std::string error;
    // decodeDirectory alone suffices here, since only the records' names, offsets and sizes are
    // printed, not the data.
    if (!packfile::readFile(pack, bytes, error) ||
        !packfile::decodeDirectory(bytes, records, error)) {
        err << "corvana-pack: " << error << "\n";
        return 1;
    }
    for (const packfile::Record& r : records) {
        out << r.name << " " << r.offset << " " << r.size << "\n";
    }
    return 0;
}

int extractPack(const std::string& pack, const std::string& dir, std::ostream& out,
                std::ostream& err) {
    std::vector<packfile::Entry> entries;
    std::string error;
    if (!packfile::readPack(pack, entries, error)) {
        err << "corvana-pack: " << error << "\n";
        return 1;
    }
    // Check every name before writing anything, so a hostile pack leaves no partial tree.
    for (const packfile::Entry& e : entries) {
        if (std::string why = packfile::nameProblem(e.name); !why.empty()) {
            err << "corvana-pack: refused \"" << e.name << "\": " << why << "\n";
            return 1;
        }
    }
    const fs::path root(dir);
    std::error_code rootError;
    fs::create_directories(root, rootError);
    // The resolved root is what every entry's resolved parent folder is compared against below.
    const fs::path realRoot = fs::weakly_canonical(root, rootError);
    if (rootError) {
        err << "corvana-pack: cannot create " << dir << "\n";
        return 1;
    }
    for (const packfile::Entry& e : entries) {
        const fs::path target = root / fs::path(e.name);
        std::error_code ec;
        // Folders are created per entry, so an entry like a/b/c.bmp makes a and a/b first.
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            err << "corvana-pack: cannot create " << target.parent_path().string() << "\n";
            return 1;
        }
        // A symbolic link planted in the folder could still lead the write elsewhere.
        const fs::path realParent = fs::weakly_canonical(target.parent_path(), ec);
        // A sibling such as /tmp/out2 must not pass as inside /tmp/out, so the prefix is the root
        // plus a slash; the root itself is matched by equality.
        const std::string inside = realRoot.string() + "/";
        // The target is also refused when it is itself a symbolic link, since writeFile would
        // follow it.
        if (ec ||
            (realParent != realRoot &&
             realParent.string().compare(0, inside.size(), inside) != 0) ||
            fs::is_symlink(fs::symlink_status(target))) {
            err << "corvana-pack: refused to write through link " << target.string() << "\n";
            return 1;
        }
        if (!packfile::writeFile(target.string(), e.data, error)) {
            err << "corvana-pack: " << error << "\n";
            return 1;
        }
    }
    out << entries.size() << " files extracted to " << dir << "\n";
    return 0;
}

int buildPack(const std::string& dir, const std::string& pack, std::ostream& out,
              std::ostream& err) {
    const fs::path root(dir);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        err << "corvana-pack: " << dir << " is not a folder\n";
        return 1;
    }
    std::vector<std::string> names;
    // Passing ec to the iterator and to increment makes a read error end the loop instead of
    // throwing; it is reported just after.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file()) {
            // generic_string gives forward slashes on every platform, matching the pack's name
            // rules.
            names.push_back(fs::relative(it->path(), root).generic_string());
        }
    }
    if (ec) {
        err << "corvana-pack: cannot read " << dir << "\n";
        return 1;
    }
    // Sorting makes the pack independent of the order in which the file system lists entries.
    std::sort(names.begin(), names.end());
    std::vector<packfile::Entry> entries;
    std::string error;
    for (const std::string& name : names) {
        packfile::Entry e;
        e.name = name;
        if (!packfile::readFile((root / name).string(), e.data, error)) {
            err << "corvana-pack: " << error << "\n";
            return 1;
        }
        entries.push_back(std::move(e));
    }
    // Unstorable names, such as ones too long, are refused here by encode, before the pack file is
    // opened.
    if (!packfile::writePack(pack, entries, error)) {
        err << "corvana-pack: " << error << "\n";
        return 1;
    }
    out << entries.size() << " files packed into " << pack << "\n";
    return 0;
}

int runPackTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    // With no command argument, the empty string matches no command and falls through to the usage
    // text.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list" && argc == 3) {
        return listPack(argv[2], out, err);
    }
    if (command == "extract" && argc == 4) {
        return extractPack(argv[2], argv[3], out, err);
    }
    if (command == "build" && argc == 4) {
        return buildPack(argv[2], argv[3], out, err);
    }
    err << "usage: corvana-pack list PACK\n"
           "       corvana-pack extract PACK DIR\n"
           "       corvana-pack build DIR PACK\n";
    return 2;
}
