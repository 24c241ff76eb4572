// h5py as an independent reader of the files the system writes: a piece of Python run by a
// given interpreter on a file, and what it prints.
#pragma once

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace ostrana_testing {

// What a shell command prints (standard output and errors).
inline std::string command_output(const std::string& command)
{
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> chunk{};
    std::size_t n = 0;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        out.append(chunk.data(), n);
    pclose(pipe);
    return out;
}

// The text as one word of the shell, whatever it holds.
inline std::string shell_word(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What a piece of Python prints with h5py's File `f` open for reading on the file (its last line
// break taken off), the further arguments in sys.argv[2:]; an exception is printed as its type
// and message. python is the interpreter that has h5py.
inline std::string h5py_print(const std::string& python, const std::string& file, const std::string& code,
                              const std::vector<std::string>& arguments = {})
{
    std::string script = "import sys\nimport h5py\ntry:\n    with h5py.File(sys.argv[1], \"r\") as f:\n";
    std::istringstream lines(code);
    for (std::string line; std::getline(lines, line);)
        script += "        " + line + "\n";
    script += "except Exception as e:\n    print(type(e).__name__, e)\n";
    std::string command = python + " -c " + shell_word(script) + " " + shell_word(file);
    for (const auto& argument : arguments)
        command += " " + shell_word(argument);
    std::string out = command_output(command);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

} // namespace ostrana_testing
