// pathfile_test.cpp - files and folders by (name, path id): information and
// types, creating, opening, renaming, copying and deleting, folder trees,
// folder iteration and temporary files. Everything happens in a private
// temporary folder made by the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "files/path_internal.h"
#include "kro/path.h"
#include "kro/sysfile.h"
#include "platform/fsprims.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "filetypes.h"

namespace {

namespace fs = std::filesystem;

using kro_test::kText;
using kro_test::kJson;

// Exercises calls that name a file or folder by a leaf name and a folder id, and checks three
// things: the status, the state of the disk and the console lines. SetUp builds a small tree,
// sub/note.txt holding "hello" and sub/deep/a.kropat holding "{}", then asks for the ids top_ and
// sub_ that the tests pass on. The disk is inspected with standard streams and system calls rather
// than with the calls under test. Statuses are 0 for success, -1 for a refused request, or a
// specific code such as ENOENT.
class PathFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        char pattern[] = "/tmp/kro_pathfile_XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Links in the temporary folder's own path are resolved here, because the tests compare
        // console lines with names built from dir_.
        dir_ = fs::canonical(pattern).string();
        fs::create_directories(dir_ + "/sub/deep");
        write("sub/note.txt", "hello");
        write("sub/deep/a.kropat", "{}");
        // The folders must exist before their ids can be asked for.
        top_ = id_of(dir_);
        sub_ = id_of(dir_ + "/sub");
        // Reading the console also empties it, so a test sees just the lines it caused itself.
        kro_test::console_texts();
    }

    // remove_all deletes a symbolic link and not its target, which matters for the tests that link
    // to devices.
    void TearDown() override { fs::remove_all(dir_); }

    static int16_t id_of(const std::string &folder)
    {
        // Stays 0 when the lookup fails; the failure is recorded, but the test goes on with that
        // id.
        int16_t id = 0;
        char name[KRO_FILENAME_MAX];
        EXPECT_EQ(path_frompathname(folder.c_str(), &id, name), 0) << folder;
        return id;
    }

    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before the next line runs. Existing contents are replaced; the parent folder must be there
    // already.
    void write(const std::string &name, const std::string &bytes) const { std::ofstream(dir_ + "/" + name) << bytes; }

    // A missing file reads as an empty string, so a test for absence has to use exists() instead.
    std::string read(const std::string &name) const
    {
        std::ifstream in(dir_ + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Looks at the entry itself without following a link, so a link counts as present even when
    // its target is gone.
    bool exists(const std::string &name) const { return fs::exists(fs::symlink_status(dir_ + "/" + name)); }

    std::string dir_;
    int16_t top_ = 0;
    int16_t sub_ = 0;
};

//==============================================================================
// Information.

TEST_F(PathFileTest, InformationTellsFoldersFilesAndLinksAndTypesFromSuffixes)
{
    fs::create_symlink(dir_ + "/sub/note.txt", dir_ + "/link.txt");
    write("plain", "x");
    struct Case {
        const char *name;
        t_fourcc type;
        kro_int flags;
    };
    const Case cases[] = {
        {"sub", PATH_TYPE_FOLDER, PATH_FILEINFO_FOLDER},
        {"sub/note.txt", kText, 0},
        {"link.txt", kText, PATH_FILEINFO_ALIAS},
        {"sub/deep/a.kropat", kJson, 0},
        {"plain", 0, 0},
    };
    for (const Case &c : cases) {
        // The fields start at 1 so that one the call forgets to fill does not pass for a zero.
        t_fileinfo info = {1, 1, 1, 1};
        ASSERT_EQ(path_fileinfo(c.name, top_, &info), 0) << c.name;
        EXPECT_EQ(info.fi_type, c.type) << c.name;
        EXPECT_EQ(info.fi_creator, 0u) << c.name;
        EXPECT_EQ(info.fi_flags, c.flags) << c.name;
    }
    t_fileinfo info;
    // A missing name gives the system's ENOENT, whereas a null result pointer or an unusable path
    // id gives -1.
    EXPECT_EQ(path_fileinfo("missing", top_, &info), ENOENT);
    EXPECT_EQ(path_fileinfo("sub", top_, nullptr), -1);
    EXPECT_EQ(path_fileinfo("sub", 5, &info), -1);  // a collective id
}

TEST_F(PathFileTest, ExistenceSizesAndLegacyTypesAreTold)
{
    EXPECT_EQ(path_exists(sub_, "note.txt"), 1);
    EXPECT_EQ(path_exists(0, (dir_ + "/sub/note.txt").c_str()), 1);  // path 0: a full name
    EXPECT_EQ(path_exists(0, ("Boot:" + dir_ + "/sub/note.txt").c_str()), 1);
    // Path 0 takes full names, so a bare name is not found although sub holds a file of that name.
    EXPECT_EQ(path_exists(0, "note.txt"), 0);
    EXPECT_EQ(path_exists(sub_, "missing"), 0);
    EXPECT_EQ(path_namesfolder(top_, "sub", 1), 1);
    EXPECT_EQ(path_namesfolder(sub_, "note.txt", 1), 0);

    uint32_t size = 0;
    ASSERT_EQ(path_getfilesize("note.txt", sub_, &size), 0);
    EXPECT_EQ(size, 5u);
    int fd = ::open((dir_ + "/big").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // The length is 4294967303 bytes. As no data is written, the file takes hardly any room on a
    // file system with sparse files.
    ASSERT_EQ(ftruncate(fd, (int64_t(1) << 32) + 7), 0);  // over 4 GB, sparse
    ::close(fd);
    // The size does not fit the 32-bit result: the call fails but still stores the remainder,
    // 4294967303 - 4294967296 = 7.
    EXPECT_EQ(path_getfilesize("big", top_, &size), -1);
    EXPECT_EQ(size, 7u);  // the low 32 bits

    t_fourcc type = 0;
    // Starts at 9 so that the 0 expected below must have been stored by the call.
    int16_t binary = 9;
    ASSERT_EQ(path_getkrofiletype("note.txt", sub_, &type), 0);
    EXPECT_EQ(type, kText);
    EXPECT_EQ(iskrofile("note.txt", sub_, &binary), 0);
    EXPECT_EQ(binary, 0);
    // A status of -1 here does not mean an unknown suffix: a.kropat has the type kJson, which this
    // call does not accept while it accepts kText.
    EXPECT_EQ(path_getkrofiletype("a.kropat", id_of(dir_ + "/sub/deep"), &type), -1);
    // No x.kropat exists, so the type comes from the suffix alone; a suffix that is not known
    // gives 1.
    EXPECT_EQ(getfiletype("x.kropat", top_, &type), 0);
    EXPECT_EQ(type, kJson);
    EXPECT_EQ(getfiletype("x.unknownsuffix", top_, &type), 1);
}

TEST_F(PathFileTest, DatesAreSecondsSince1904)
{
    uint32_t date = 0;
    // 3000000000 is above the largest signed 32-bit number, so a signed conversion on the way
    // would show.
    ASSERT_EQ(path_setfilemoddate("note.txt", sub_, 3000000000u), 0);
    ASSERT_EQ(path_getfilemoddate("note.txt", sub_, &date), 0);
    EXPECT_EQ(date, 3000000000u);
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/sub/note.txt").c_str(), &st), 0);
    // The offset is the number of seconds from 1904 to 1970: 3000000000 - 2082844800 = 917155200,
    // a day in January 1999.
    EXPECT_EQ(int64_t(st.st_mtime), int64_t(3000000000u) - 2082844800);
    // Setting the modification date must leave the creation date alone, which is still that of the
    // test run.
    EXPECT_EQ(path_getfilecreationdate("note.txt", sub_, &date), 0);
    EXPECT_GT(date, 3000000000u);  // after 1999
    EXPECT_EQ(path_getmoddate(sub_, &date), 0);
    EXPECT_EQ(path_getfilemoddate("missing", sub_, &date), ENOENT);
}

//==============================================================================
// Files.

TEST_F(PathFileTest, CreatingMakesANewFileAndOpensAnExistingOneUntouched)
{
    t_filehandle f = nullptr;
    ASSERT_EQ(path_createsysfile("new.txt", sub_, kText, &f), 0);
    // The count goes in as the number of bytes wanted and comes back as the number written.
    t_ptr_size count = 3;
    EXPECT_EQ(sysfile_write(f, &count, "new"), 0);
    EXPECT_EQ(sysfile_close(f), 0);
    ASSERT_EQ(path_createsysfile("note.txt", sub_, kText, &f), 0);
    t_filepos length = 0;
    EXPECT_EQ(sysfile_geteof(f, &length), 0);
    EXPECT_EQ(length, 5);  // not emptied
    char name[KRO_FILENAME_MAX];
    int16_t path = 0;
    // An open handle can be traced back to its leaf name and folder id.
    ASSERT_EQ(path_infoforopensysfile(f, name, &path), 0);
    EXPECT_STREQ(name, "note.txt");
    EXPECT_EQ(path, sub_);
    EXPECT_EQ(sysfile_close(f), 0);

    ASSERT_EQ(path_createsysfile((dir_ + "/full.txt").c_str(), 0, 0, &f), 0);  // path 0: a full name
    EXPECT_EQ(sysfile_close(f), 0);
    EXPECT_TRUE(exists("full.txt"));
    // A missing parent folder is not made on the way, and the handle is set to null although it
    // still held the value of the closed file.
    EXPECT_EQ(path_createsysfile((dir_ + "/missing/x.txt").c_str(), 0, 0, &f), ENOENT);
    EXPECT_EQ(f, nullptr);
}

TEST_F(PathFileTest, ANewFileTakesTheDatesOfThePresetExistingFile)
{
    // An old date is needed: with the current one, a copied date could not be told from that of a
    // file just made.
    ASSERT_EQ(path_setfilemoddate("note.txt", sub_, 3000000000u), 0);
    path_setexistingfile("note.txt", sub_);
    t_filehandle f = nullptr;
    ASSERT_EQ(path_createsysfile("copy.txt", sub_, kText, &f), 0);
    sysfile_close(f);
    // The preset lasts beyond the call that uses it, so it is cleared here; otherwise files
    // created later could take these dates too.
    path_setexistingfile(nullptr, 0);
    uint32_t date = 0;
    ASSERT_EQ(path_getfilemoddate("copy.txt", sub_, &date), 0);
    EXPECT_EQ(date, 3000000000u);
}

TEST_F(PathFileTest, OpeningWhatIsNotAFileFailsWithoutARecord)
{
    // Starts as a non-null dummy, so the null expected after the failed open must have been stored
    // by the call.
    t_filehandle f = reinterpret_cast<t_filehandle>(1);
    EXPECT_EQ(path_opensysfile("missing.txt", sub_, &f, 1), ENOENT);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(path_opensysfile("sub", top_, &f, 1), -1);  // a folder
    // The permissions used elsewhere are 1 to read, 2 to write and 3 for both; 9 is none of them
    // and is refused.
    EXPECT_EQ(path_opensysfile("note.txt", sub_, &f, 9), -1);
    EXPECT_EQ(path_opensysfile("note.txt", -32000, &f, 1), -1);
    EXPECT_EQ(path_opensysfile("", sub_, &f, 1), -1);
    EXPECT_EQ(path_openressysfile("note.txt", sub_, &f, 1), -1);  // no resource forks
    EXPECT_EQ(f, nullptr);
}

#ifndef _WIN32
// Nothing but a regular file is read: a FIFO (which nobody writes to, so a
// plain open would wait for ever), a link to a device and a socket are each
// refused at once with a line naming them. A socket is not written either.
TEST_F(PathFileTest, ADeviceAFifoOrASocketIsRefusedWithALineWithoutWaiting)
{
    ASSERT_EQ(mkfifo((dir_ + "/sub/fifo.kropat").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/urandom", (dir_ + "/sub/random.png").c_str()), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/sub/socket.txt", dir_.c_str());
    // bind is what creates the socket's entry on disk. The name must fit into sun_path, which is
    // far shorter than a usual path limit.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    const struct {
        const char *name;
        int16_t perm;
    } cases[] = {{"fifo.kropat", 1}, {"random.png", 1}, {"socket.txt", 1}, {"socket.txt", 2}, {"socket.txt", 3}};
    // One expected line per case, in order, so a missing line or a second one for the same open
    // fails the comparison at the end.
    std::vector<std::string> lines;
    for (const auto &c : cases) {
        t_filehandle f = nullptr;
        EXPECT_EQ(path_opensysfile(c.name, sub_, &f, c.perm), FSPRIM_ENOTREG) << c.name << " " << c.perm;
        EXPECT_EQ(f, nullptr);
        lines.push_back(dir_ + "/sub/" + c.name + ": not a regular file");
    }
    close(sock);
    EXPECT_EQ(kro_test::console_texts(), lines);
}

// A FIFO or a character device opened for writing (or reading and writing,
// or created) takes the writes, for writing only: nothing is read from it,
// and a FIFO that nobody reads fails at once with a line instead of waiting.
TEST_F(PathFileTest, AFifoOrACharacterDeviceIsWrittenButNeverRead)
{
    const std::string fifo = dir_ + "/sub/fifo.kropat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", (dir_ + "/sub/null.txt").c_str()), 0);
    enum How { kOpenWrite, kOpenReadWrite, kCreate };
    const struct {
        const char *name;
        How how;
        bool reader;      // the test holds the FIFO open for reading
        int16_t status;   // of the open
    } cases[] = {
        {"null.txt", kOpenWrite, false, 0},
        {"null.txt", kOpenReadWrite, false, 0},
        {"null.txt", kCreate, false, 0},
        {"fifo.kropat", kOpenWrite, true, 0},
        {"fifo.kropat", kOpenReadWrite, true, 0},
        {"fifo.kropat", kCreate, true, 0},
        {"fifo.kropat", kOpenWrite, false, FSPRIM_ENOREADER},
        {"fifo.kropat", kCreate, false, FSPRIM_ENOREADER},
    };
    std::vector<std::string> lines;
    for (const auto &c : cases) {
        // The index is worked out from the address of c, so the loop must take its cases by
        // reference; it tells apart cases that share a name.
        const std::string label = std::string(c.name) + " case " + std::to_string(&c - cases);
        // With O_NONBLOCK a FIFO opens for reading at once even if nobody writes to it; without
        // the flag this line would wait for a writer.
        int reader = c.reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        t_filehandle f = nullptr;
        int16_t status = c.how == kCreate ? path_createsysfile(c.name, sub_, kText, &f)
                                          : path_opensysfile(c.name, sub_, &f, c.how == kOpenWrite ? 2 : 3);
        EXPECT_EQ(status, c.status) << label;
        if (status != 0) {
            EXPECT_EQ(f, nullptr) << label;
            lines.push_back(dir_ + "/sub/" + c.name + ": nothing reads from it, not written");
        } else if (f) {
            // A FIFO or device has no length to cut, yet the call must report success, or a writer
            // that empties its file first would give up here.
            EXPECT_EQ(sysfile_seteof(f, 0), 0) << label;  // how writers start afresh
            t_ptr_size count = 5;
            EXPECT_EQ(sysfile_write(f, &count, "bytes"), 0) << label;
            EXPECT_EQ(count, 5) << label;
            char byte = 0;
            count = 1;
            // This holds for the cases opened for reading and writing as well.
            EXPECT_NE(sysfile_read(f, &count, &byte), 0) << label;  // open for writing only
            sysfile_close(f);
        }
        if (reader >= 0) {
            // Zero-filled, so the five bytes read are a terminated string for the comparison
            // below.
            char got[16] = {};
            EXPECT_EQ(::read(reader, got, sizeof got), 5) << label;
            EXPECT_STREQ(got, "bytes") << label;
            close(reader);
        }
    }
    EXPECT_EQ(kro_test::console_texts(), lines);

    // A reader that goes away makes the next write fail; the program goes on.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The reader above has to be open first: with nobody reading, this open would fail with
    // FSPRIM_ENOREADER, as in the table.
    t_filehandle f = nullptr;
    ASSERT_EQ(path_opensysfile("fifo.kropat", sub_, &f, 2), 0);
    close(reader);
    t_ptr_size count = 5;
    // Writing to a pipe without a reader also raises SIGPIPE, which by default ends the process,
    // so reaching the next line is part of the test.
    EXPECT_EQ(sysfile_write(f, &count, "bytes"), EPIPE);
    sysfile_close(f);

    struct stat st;
    // lstat, because the entry itself must still be a FIFO; a regular file put in its place would
    // be caught here.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));  // written to, never replaced
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A folder scan that tells types from contents passes over links to devices,
// FIFOs and sockets silently: they are listed, typed by their suffix alone,
// and never opened; the file information of one says nothing either.
TEST_F(PathFileTest, AScanPassesOverDevicesAndFifosWithoutALine)
{
    // fifo and null have no suffix, so a scan that looks into contents would be tempted to open
    // them; opening the FIFO to read could then wait for ever.
    ASSERT_EQ(mkfifo((dir_ + "/sub/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir_ + "/sub/pipe.aif").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", (dir_ + "/sub/null").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir_ + "/sub/zero.kropat").c_str()), 0);
    ASSERT_EQ(symlink("/dev/urandom", (dir_ + "/sub/noise.aif").c_str()), 0);
    std::map<std::string, t_fourcc> seen;
    t_folderstate *state = path_openfolder(sub_);
    ASSERT_NE(state, nullptr);
    t_fourcc type = 0;
    char name[KRO_FILENAME_MAX];
    while (path_foldernextfile(state, &type, name, PATH_NEXT_SNIFF))
        seen[name] = type;
    path_closefolder(state);
    t_fileinfo info{};
    for (const char *entry : {"fifo", "pipe.aif", "null", "zero.kropat", "noise.aif"})
        EXPECT_EQ(path_extendedfileinfo(entry, sub_, &info, nullptr, 0, 1), 0) << entry;
    // The five entries made here plus note.txt and deep from SetUp.
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen["fifo"], 0u);
    EXPECT_EQ(seen["zero.kropat"], kJson);
    EXPECT_EQ(seen["note.txt"], kText);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}
#endif

TEST_F(PathFileTest, RenamingNeverReplacesAnotherFile)
{
    write("sub/other.txt", "other");
    // POSIX rename silently replaces its target, so the refusal has to come from the call itself;
    // the contents are compared to show that nothing was lost.
    EXPECT_EQ(path_renamefile("note.txt", sub_, "other.txt"), EEXIST);
    EXPECT_EQ(read("sub/other.txt"), "other");
    // The new name must be a plain leaf: one that climbs out of the folder is refused, so renaming
    // cannot move a file elsewhere.
    EXPECT_EQ(path_renamefile("note.txt", sub_, "../escape.txt"), -1);
    ASSERT_EQ(path_renamefile("note.txt", sub_, "renamed.txt"), 0);
    EXPECT_EQ(read("sub/renamed.txt"), "hello");
    EXPECT_FALSE(exists("sub/note.txt"));
}

TEST_F(PathFileTest, DeletingRemovesAFileOrAnEmptyFolderOnly)
{
    // A folder that still has entries is left alone; removing a whole tree takes
    // path_deletefolder.
    EXPECT_EQ(path_deletefile("sub", top_), ENOTEMPTY);
    EXPECT_EQ(path_deletefile("note.txt", sub_), 0);
    EXPECT_FALSE(exists("sub/note.txt"));
    EXPECT_EQ(path_deletefile("note.txt", sub_), ENOENT);
}

TEST_F(PathFileTest, CopyingReplacesTheTargetButNeverItsOwnSource)
{
    write("target.txt", "old");
    ASSERT_EQ(path_copyfile(sub_, "note.txt", top_, "target.txt"), 0);
    EXPECT_EQ(read("target.txt"), "hello");
    ASSERT_EQ(path_copyfile(top_, "sub", top_, "copy"), 0);  // a folder with its contents
    EXPECT_EQ(read("copy/deep/a.kropat"), "{}");
    EXPECT_EQ(path_copyfile(sub_, "note.txt", sub_, "note.txt"), -1);  // onto itself
    // Copying a folder into itself would keep finding its own new copy, so it is refused.
    EXPECT_EQ(path_copyfile(top_, "sub", sub_, "inner"), -1);         // into itself
    EXPECT_EQ(read("sub/note.txt"), "hello");
    EXPECT_EQ(path_copyfile(-32000, "x", top_, "y"), -1);
}

TEST_F(PathFileTest, OverwritingCopiesContentsAndLeavesAFileOnItselfAlone)
{
    // Longer than "hello" on purpose: if the old contents were not cut off, the result would read
    // "helloh longer text".
    write("sub/long.txt", "a much longer text");
    // Counts as success and must not empty the file, which would happen if the target were cut
    // before the source is read.
    EXPECT_EQ(path_overwritefile("note.txt", sub_, "note.txt", kText), 0);
    EXPECT_EQ(read("sub/note.txt"), "hello");
    ASSERT_EQ(path_overwritefile("note.txt", sub_, "long.txt", kText), 0);
    EXPECT_EQ(read("sub/long.txt"), "hello");
    ASSERT_EQ(path_overwritefile("note.txt", sub_, "fresh.txt", kText), 0);
    EXPECT_EQ(read("sub/fresh.txt"), "hello");
    EXPECT_EQ(path_overwritefile("missing.txt", sub_, "x.txt", kText), ENOENT);
    // The 2 is the value of ENOENT. As this is the only line, the three successful calls before it
    // printed nothing.
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"missing.txt: error 2 renaming file"});
}

//==============================================================================
// Folders.

TEST_F(PathFileTest, CreatingAFolderKeepsAnExistingOneAndANewFolderEmptiesIt)
{
    int16_t made = 0;
    ASSERT_EQ(path_createfolder(top_, "sub", &made), 0);
    EXPECT_EQ(made, sub_);
    EXPECT_TRUE(exists("sub/note.txt"));
    // Unlike path_createfolder, this call clears out a folder that is already there, so a caller
    // must not use it just to make sure a folder exists.
    ASSERT_EQ(path_createnewfolder(top_, "sub", &made), 0);
    EXPECT_EQ(made, sub_);  // the same folder keeps its id
    EXPECT_FALSE(exists("sub/note.txt"));
    ASSERT_EQ(path_createfolder(top_, "fresh", &made), 0);
    EXPECT_EQ(made, id_of(dir_ + "/fresh"));
    write("file", "x");
    // An ordinary file in the way is an error; it does not count as the existing folder.
    EXPECT_NE(path_createfolder(top_, "file", &made), 0);
}

// Folders are removed directly, never through a shell: a name full of shell
// characters is just a name, and a link inside is removed, not followed.
TEST_F(PathFileTest, DeletingAFolderRemovesItsTreeWithoutFollowingLinks)
{
    fs::create_directories(dir_ + "/keep");
    write("keep/precious.txt", "mine");
    // In a shell command the quote would end the quoted name, and touch and id would run as
    // commands of their own.
    const char *odd = "x\"; touch pwned; echo \"$(id)";
    fs::create_directories(dir_ + "/" + odd + "/inner");
    fs::create_directory_symlink(dir_ + "/keep", dir_ + "/" + odd + "/inner/link");
    ASSERT_EQ(path_deletefolder(top_, odd), 0);
    EXPECT_FALSE(exists(odd));
    EXPECT_FALSE(exists("pwned"));
    EXPECT_EQ(read("keep/precious.txt"), "mine");

    fs::create_directory_symlink(dir_ + "/keep", dir_ + "/keeplink");
    ASSERT_EQ(path_deletefolder(top_, "keeplink"), 0);  // the link goes, the folder stays
    EXPECT_EQ(read("keep/precious.txt"), "mine");
    // A null name means the folder of the id itself instead of an entry in it.
    ASSERT_EQ(path_deletefolder(id_of(dir_ + "/sub/deep"), nullptr), 0);  // the folder itself
    EXPECT_FALSE(exists("sub/deep"));
    EXPECT_EQ(path_deletefolder(sub_, "note.txt"), ENOTDIR);
    EXPECT_EQ(path_deletefolder(top_, "missing"), ENOENT);
}

TEST_F(PathFileTest, TheRootAndTheApplicationFolderAreNeverDeleted)
{
    // These calls aim at the real root and the real application folder, so a change that breaks
    // the refusal would start deleting them. Try such a change on the other folder tests first.
    EXPECT_EQ(path_deletefolder(id_of("/"), nullptr), -1);
    EXPECT_EQ(path_deletefolder(path_getapppath(), nullptr), -1);
    int16_t parent = 0;
    char name[KRO_FILENAME_MAX];
    ASSERT_EQ(path_getname(path_getapppath(), name, &parent), 0);
    // The same folder reached through its parent and its name must be refused too, so the check
    // cannot look at the id and null name alone.
    EXPECT_EQ(path_deletefolder(parent, name), -1);
    // Refused as well, because making a new folder over an existing one would empty it.
    EXPECT_EQ(path_createnewfolder(parent, name, &parent), -1);
    EXPECT_EQ(kro_test::console_texts().size(), 4u);  // one refusal each
}

TEST_F(PathFileTest, CopyingAFolderCopiesItsEntriesAndSubfoldersWhenRecursive)
{
    int16_t made = 0;
    ASSERT_EQ(path_copyfolder(sub_, top_, "flat", 0, &made), 0);
    EXPECT_EQ(made, id_of(dir_ + "/flat"));
    EXPECT_EQ(read("flat/note.txt"), "hello");
    EXPECT_EQ(read("flat/deep/a.kropat"), "{}");  // a folder copied whole
    ASSERT_EQ(path_copyfolder(sub_, top_, "tree", 1, &made), 0);
    EXPECT_EQ(read("tree/deep/a.kropat"), "{}");
    // The target sub/loop lies inside the source. The refusal comes before anything is created, as
    // the next check shows.
    EXPECT_EQ(path_copyfolder(top_, sub_, "loop", 1, &made), -1);  // would copy into itself
    EXPECT_FALSE(exists("sub/loop"));
}

//==============================================================================
// Folder iteration.

TEST_F(PathFileTest, IterationGivesHiddenNamesButNeverDotsOrDsStore)
{
    write("sub/.DS_Store", "x");
    write("sub/.hidden", "x");
    std::map<std::string, t_fourcc> seen;
    t_folderstate *state = path_openfolder(sub_);
    ASSERT_NE(state, nullptr);
    t_fourcc type = 0;
    char name[KRO_FILENAME_MAX];
    while (path_foldernextfile(state, &type, name, 0))
        seen[name] = type;
    // Asking again after the end still gives 0, so a caller may go past the end as long as the
    // folder is not closed.
    EXPECT_EQ(path_foldernextfile(state, &type, name, 0), 0);
    path_closefolder(state);
    // The whole map is compared, so an unexpected entry such as "." or .DS_Store fails the test as
    // surely as a missing one.
    const std::map<std::string, t_fourcc> expected = {
        {".hidden", 0}, {"deep", PATH_TYPE_FOLDER}, {"note.txt", kText}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(path_openfolder(5), nullptr);
    EXPECT_EQ(path_openfolder(-32000), nullptr);
}

//==============================================================================
// Temporary files.

TEST_F(PathFileTest, TemporaryFilesLiveInAPrivateFolderAndOnlyTheyAreDeleted)
{
    int16_t temp = 0;
    char first[KRO_FILENAME_MAX];
    char second[KRO_FILENAME_MAX];
    // The suffix may come with leading dots or without: both "..txt" and "txt" lead to a name
    // ending in a single ".txt".
    ASSERT_EQ(path_tempfilename("..txt", first, &temp), 0);
    ASSERT_EQ(path_tempfilename("txt", second, &temp), 0);
    EXPECT_EQ(temp, path_tempfolder());
    EXPECT_STRNE(first, second);
    std::string name = first;
    EXPECT_EQ(name.substr(name.size() - 4), ".txt");
    EXPECT_EQ(name.find(".."), std::string::npos);

    char folder[KRO_PATH_MAX];
    ASSERT_EQ(path_tofsref(temp, nullptr, folder), 0);
    struct stat st;
    ASSERT_EQ(stat(folder, &st), 0);
    // Access for the owner and nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(path_exists(temp, first), 1);  // the name is reserved on disk

    char copy[KRO_FILENAME_MAX];
    int16_t copypath = 0;
    ASSERT_EQ(path_copytotempfile(sub_, "note.txt", &copypath, copy), 0);
    EXPECT_EQ(copypath, temp);
    EXPECT_EQ(std::string(copy).substr(strlen(copy) - 4), ".txt");
    std::ofstream(std::string(folder) + "/foreign") << "not ours";
    // A suffix holding a slash would lead out of the private folder, so it is refused.
    EXPECT_EQ(path_tempfilename("a/b", first, &temp), -1);

    path_deletetempfiles();
    EXPECT_EQ(path_exists(temp, second), 0);
    EXPECT_EQ(path_exists(temp, copy), 0);
    EXPECT_EQ(path_exists(temp, "foreign"), 1);  // not made by us: kept, and so is the folder
    // The foreign file kept the folder alive, and TearDown removes dir_ alone, so it has to be
    // deleted by hand.
    fs::remove_all(folder);
    // With its folder gone from the disk, the remembered id is not given out again. The call makes
    // another folder, which the last line cleans up.
    EXPECT_NE(path_tempfolder(), temp);  // a new private folder
    path_deletetempfiles();
}

}  // namespace
