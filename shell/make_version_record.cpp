// Build tool: writes the program's version record (the layout of a Windows
// version resource) for the build to embed in the executable.
//   make_version_record OUT VERSION [KEY=VALUE...]
// VERSION is a.b.c.d, used as file and product version; one translation,
// US English in the Western code page; the KEY=VALUE pairs are the strings.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/version_record.h"

namespace {

bool ParseVersion(const char* text, uint16_t out[4])
{
    unsigned long parts[4] = {0, 0, 0, 0};
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        parts[i] = std::strtoul(p, &end, 10);
        if (end == p || parts[i] > 0xFFFF)
            return false;
        p = end;
        if (i < 3) {
            if (*p == '\0')
                break;  // missing trailing parts are 0
            if (*p != '.')
                return false;
            ++p;
        }
    }
    if (*p != '\0')
        return false;
    for (int i = 0; i < 4; ++i)
        out[i] = uint16_t(parts[i]);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace duvid::version;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT VERSION [KEY=VALUE...]\n", argv[0]);
        return 2;
    }
    VersionRecordContent content;
    if (!ParseVersion(argv[2], content.fileVersion)) {
        std::fprintf(stderr, "%s: bad version '%s'\n", argv[0], argv[2]);
        return 2;
    }
    std::memcpy(content.productVersion, content.fileVersion, sizeof content.fileVersion);
    for (int i = 3; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (!eq || eq == argv[i]) {
            std::fprintf(stderr, "%s: expected KEY=VALUE, got '%s'\n", argv[0], argv[i]);
            return 2;
        }
        content.strings.emplace_back(std::string(argv[i], size_t(eq - argv[i])), std::string(eq + 1));
    }
    content.translations.push_back({kLangEnglishUS, kCodePageWestern});

    std::vector<uint8_t> record = BuildVersionRecord(content);
    if (record.size() > 0xFFFF) {
        std::fprintf(stderr, "%s: record too long (%zu bytes)\n", argv[0], record.size());
        return 1;
    }
    std::string tmp = std::string(argv[1]) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    bool ok = f && std::fwrite(record.data(), 1, record.size(), f) == record.size();
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok || std::rename(tmp.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
