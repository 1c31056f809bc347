// Writes the script fuzzer's seeds that the language's table gives: one file
// a command, named after it, holding its example line.
//
//   script-seeds DIR
#include "Script.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: script-seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    for (const kit::script::Word& word : kit::script::kWords) {
        std::string name(word.name);
        for (char& c : name)
            if (c == ' ')
                c = '-';
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out << word.example;
        if (!out.flush()) {
            std::fprintf(stderr, "script-seeds: cannot write %s\n", (dir / name).c_str());
            return 1;
        }
    }
    return 0;
}
