#pragma once
// The entries of a zip package as minizip's reader finds them, for the
// tests of the package writers.

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Tavro::Test {

struct ZipEntry {
    std::string name;
    int method;
    std::string data;
};

// In package order, each entry's data checked against its CRC; a file that
// is no zip package fails the test.
inline std::vector<ZipEntry> ReadZipEntries(const std::filesystem::path& path)
{
    std::vector<ZipEntry> out;
    unzFile zf = unzOpen64(path.c_str());
    if (!zf) {
        ADD_FAILURE() << "not a zip package: " << path;
        return out;
    }
    for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK; rc = unzGoToNextFile(zf)) {
        unz_file_info64 info{};
        char name[512];
        unzGetCurrentFileInfo64(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        ZipEntry e{name, int(info.compression_method), {}};
        if (unzOpenCurrentFile(zf) == UNZ_OK) {
            char buf[4096];
            int n;
            while ((n = unzReadCurrentFile(zf, buf, sizeof buf)) > 0) e.data.append(buf, std::size_t(n));
            EXPECT_EQ(n, 0) << name;
            EXPECT_EQ(unzCloseCurrentFile(zf), UNZ_OK) << "CRC of " << name;
        }
        out.push_back(e);
    }
    unzClose(zf);
    return out;
}

}  // namespace Tavro::Test
