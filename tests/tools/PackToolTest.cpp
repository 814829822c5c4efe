// The player's pack tool: a list -> extract -> build round trip reproduces the pack, and
// hostile names never lead a write outside the chosen folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/Paths.h"
#include "tests/support/TestFiles.h"
#include "tests/tools/AssetReaders.h"

using namespace assetcheck;
namespace fs = std::filesystem;

namespace {

class PackTool : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox_ = fs::temp_directory_path() /
                   ("corvana-pack-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(sandbox_);
        fs::create_directories(sandbox_);
    }
    void TearDown() override { fs::remove_all(sandbox_); }

    // Runs the tool; returns its exit status and leaves its output in out.txt.
    int run(const std::string& args) {
        const std::string cmd = testpaths::binaryDir() + "/corvana-pack " + args + " > " +
                                (sandbox_ / "out.txt").string() + " 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() {
        std::ifstream in(sandbox_ / "out.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string at(const std::string& rel) { return (sandbox_ / rel).string(); }

    // A pack with the given raw names (written as-is, even when hostile), each holding "bad".
    static void writeRawPack(const std::string& path, const std::vector<std::string>& names) {
        testfiles::Files files;
        for (const std::string& name : names) {
            files.emplace_back(name, std::vector<std::uint8_t>{'b', 'a', 'd'});
        }
        testfiles::writePack(path, files);
    }

    fs::path sandbox_;
};

TEST_F(PackTool, ListExtractBuildReproducesThePack) {
    const std::string pack = testpaths::pack();
    ASSERT_EQ(run("list " + pack), 0) << output();
    const PackDirectory original = readPack(readBytes(pack));
    ASSERT_EQ(original.error, "");
    // The listing names every entry with its offset and size.
    std::istringstream listing(output());
    std::string name;
    long offset, size;
    std::size_t lines = 0;
    while (listing >> name >> offset >> size) {
        ASSERT_LT(lines, original.order.size());
        EXPECT_EQ(name, original.order[lines]);
        EXPECT_EQ(static_cast<std::size_t>(size), original.files.at(name).size());
        ++lines;
    }
    EXPECT_EQ(lines, original.order.size());

    ASSERT_EQ(run("extract " + pack + " " + at("tree")), 0) << output();
    EXPECT_TRUE(fs::is_regular_file(at("tree/gfx/sky.bmp")));
    ASSERT_EQ(run("build " + at("tree") + " " + at("rebuilt.dat")), 0) << output();
    const PackDirectory rebuilt = readPack(readBytes(at("rebuilt.dat")));
    ASSERT_EQ(rebuilt.error, "");
    EXPECT_EQ(rebuilt.files, original.files);
    // The generator stores its entries sorted, as the tool does, so even the bytes agree.
    EXPECT_TRUE(readBytes(at("rebuilt.dat")) == readBytes(pack));
}

TEST_F(PackTool, ExtractRefusesNamesThatLeaveTheFolder) {
    const std::vector<std::string> hostile = {"../escaped.bmp",        "/tmp/corvana-absolute.bmp",
                                              "gfx/../../escaped.bmp", "gfx\\..\\..\\escaped.bmp",
                                              "gfx/./x.bmp",           "gfx//x.bmp"};
    for (const std::string& bad : hostile) {
        SCOPED_TRACE(bad);
        // A harmless entry first: nothing at all may be written when any name is refused.
        writeRawPack(at("hostile.dat"), {"gfx/ok.bmp", bad});
        EXPECT_NE(run("extract " + at("hostile.dat") + " " + at("out/inner")), 0);
        EXPECT_NE(output().find("refused"), std::string::npos) << output();
        EXPECT_FALSE(fs::exists(at("out/escaped.bmp")));
        EXPECT_FALSE(fs::exists(at("escaped.bmp")));
        EXPECT_FALSE(fs::exists(at("out/inner/gfx/ok.bmp")));
    }
    EXPECT_FALSE(fs::exists("/tmp/corvana-absolute.bmp"));
}

TEST_F(PackTool, ExtractDoesNotWriteThroughALinkOutOfTheFolder) {
    fs::create_directories(at("outside"));
    fs::create_directories(at("out"));
    fs::create_directory_symlink(at("outside"), at("out/gfx"));
    writeRawPack(at("plain.dat"), {"gfx/ok.bmp"});
    EXPECT_NE(run("extract " + at("plain.dat") + " " + at("out")), 0);
    EXPECT_FALSE(fs::exists(at("outside/ok.bmp")));
}

TEST_F(PackTool, NamesOf80BytesOrMoreAreRefused) {
    // 79 bytes fit the 80-byte field with its NUL; 80 do not.
    const std::string fits = "gfx/" + std::string(75, 'a');
    const std::string tooLong = "gfx/" + std::string(76, 'a');
    fs::create_directories(at("src/gfx"));
    std::ofstream(at("src/" + fits)) << "x";
    ASSERT_EQ(run("build " + at("src") + " " + at("ok.dat")), 0) << output();
    EXPECT_EQ(readPack(readBytes(at("ok.dat"))).files.count(fits), 1u);

    std::ofstream(at("src/" + tooLong)) << "x";
    EXPECT_NE(run("build " + at("src") + " " + at("long.dat")), 0);
    EXPECT_FALSE(fs::exists(at("long.dat")));

    // A pack whose name field has no terminator is damaged, not a long name to trust.
    writeRawPack(at("unterminated.dat"), {std::string(80, 'a')});
    EXPECT_NE(run("list " + at("unterminated.dat")), 0);
    EXPECT_NE(run("extract " + at("unterminated.dat") + " " + at("x")), 0);
}

TEST_F(PackTool, DamagedPacksAreReportedNotTrusted) {
    std::ofstream(at("short.dat")) << "ab";
    EXPECT_EQ(run("list " + at("short.dat")), 1);
    // An entry whose data would lie past the end of the file.
    writeRawPack(at("cut.dat"), {"gfx/a.bmp"});
    fs::resize_file(at("cut.dat"), fs::file_size(at("cut.dat")) - 2);
    EXPECT_EQ(run("list " + at("cut.dat")), 1);
    EXPECT_EQ(run("extract " + at("cut.dat") + " " + at("x")), 1);
    EXPECT_EQ(run("list " + at("missing.dat")), 1);
    EXPECT_EQ(run("frobnicate"), 2);
}

}  // namespace
