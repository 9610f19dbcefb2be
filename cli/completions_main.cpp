// duvid-completions DIR: writes duvid's shell completions into DIR
// (duvid.bash, _duvid, duvid.fish), made from its command table. The build
// runs it; the package installs what it wrote.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "cli/completions.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: duvid-completions DIR\n";
        return 2;
    }
    using namespace duvid::cli;
    const std::vector<CommandDoc> docs = DuvidCommandDocs();
    const std::string dir = argv[1];
    const std::pair<const char*, std::string> files[] = {
        {"duvid.bash", BashCompletion(docs)},
        {"_duvid", ZshCompletion(docs)},
        {"duvid.fish", FishCompletion(docs)},
    };
    for (const auto& [name, text] : files) {
        const std::string path = dir + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::cerr << "duvid-completions: " << path << " cannot be written\n";
            return 1;
        }
    }
    return 0;
}
