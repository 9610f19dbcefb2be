#include "cli/completions.h"

#include <CLI/CLI.hpp>

#include <map>

namespace duvid::cli {

namespace {

const char* const kMadeBy = "Made by duvid-completions from duvid's command table:\n# edit the table, not this file.";

// The commands and groups under a path ("" the top level), in the table's
// order: "status doctor dallas ..." or "show set watch".
std::vector<std::string> WordsUnder(const std::vector<CommandDoc>& docs, const std::string& path)
{
    std::vector<std::string> out;
    for (const CommandDoc& d : docs) {
        if (d.path.empty())
            continue;
        std::string word;
        if (path.empty())
            word = d.path.substr(0, d.path.find(' '));
        else if (d.path.rfind(path + " ", 0) == 0)
            word = d.path.substr(path.size() + 1);
        else
            continue;
        bool seen = false;
        for (const std::string& w : out)
            seen = seen || w == word;
        if (!seen)
            out.push_back(word);
    }
    return out;
}

std::vector<std::string> Groups(const std::vector<CommandDoc>& docs)
{
    std::vector<std::string> out;
    for (const std::string& w : WordsUnder(docs, ""))
        if (!WordsUnder(docs, w).empty())
            out.push_back(w);
    return out;
}

std::string Joined(const std::vector<std::string>& words, const std::string& between = " ")
{
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : between) + w;
    return out;
}

// The options that take a value, whose value is no command word.
std::vector<std::string> ValueOptions(const std::vector<CommandDoc>& docs)
{
    std::vector<std::string> out;
    for (const CommandDoc& d : docs)
        for (const OptionDoc& o : d.options) {
            bool seen = false;
            for (const std::string& w : out)
                seen = seen || w == o.name;
            if (o.takesValue && !o.argument && !seen)
                out.push_back(o.name);
        }
    return out;
}

// The help's first clause, for the shells that show one beside each option.
std::string Short(const std::string& help)
{
    std::string s = help;
    for (const char* cut : {" (", ";", ":"}) {
        const size_t at = s.find(cut);
        if (at != std::string::npos)
            s.erase(at);
    }
    return s;
}

// In single quotes: ' as '\'' (bash, zsh).
std::string ShellQuoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// In fish's single quotes: ' and \ escaped.
std::string FishQuoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// A zsh option description's text: its brackets and colons escaped.
std::string ZshText(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '[' || c == ']' || c == ':' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

std::string BashCompletion(const std::vector<CommandDoc>& docs)
{
    std::string t = "# bash completion for duvid: its commands, their options and the values\n# those take. ";
    t += std::string(kMadeBy) + "\n\n_duvid() {\n  local cur prev words cword\n  _init_completion || return\n\n";
    std::vector<std::string> common;
    for (const OptionDoc& o : docs.front().options)
        common.push_back(o.name);
    common.push_back("--help");
    common.push_back("--version");
    t += "  local common=\"" + Joined(common) + "\"\n  local -A options=(\n";
    for (const CommandDoc& d : docs) {
        if (d.path.empty() || !WordsUnder(docs, d.path).empty())
            continue;
        std::vector<std::string> names;
        for (const OptionDoc& o : d.options)
            if (!o.argument)
                names.push_back(o.name);
        t += "    [" + d.path + "]=\"" + Joined(names) + "\"\n";
    }
    t += "  )\n\n";

    t += "  # The command so far: the words that are neither options nor their values.\n";
    t += "  local command=\"\" word i\n  for ((i = 1; i < cword; i++)); do\n    word=${words[i]}\n    case $word in\n";
    t += "      " + Joined(ValueOptions(docs), " | ") + ") ((i++)) ;;\n";
    t += "      -*) ;;\n      *) if [[ -z $command ]]; then command=$word; "
         "elif [[ $command != *\" \"* ]]; then command=\"$command $word\"; fi ;;\n    esac\n  done\n\n";

    // The values an option takes: the same words (or files) in one branch.
    t += "  # The values an option takes.\n  case \"$command $prev\" in\n";
    std::map<std::string, std::vector<std::string>> branches;
    std::vector<std::string> order;
    auto branch = [&](const std::string& body, const std::string& pattern) {
        if (!branches.count(body))
            order.push_back(body);
        branches[body].push_back(pattern);
    };
    for (const CommandDoc& d : docs)
        for (const OptionDoc& o : d.options) {
            if (o.argument || !o.takesValue)
                continue;
            // The top level's options come before or after any command.
            const std::string pattern = d.path.empty() ? "*\" " + o.name + "\"" : "\"" + d.path + " " + o.name + "\"";
            if (o.files)
                branch("COMPREPLY=($(compgen -f -- \"$cur\"))\n      return ;;", pattern);
            else if (!o.words.empty())
                branch("COMPREPLY=($(compgen -W \"" + Joined(o.words) + "\" -- \"$cur\"))\n      return ;;", pattern);
            else
                branch("return ;;", pattern);
        }
    for (const std::string& body : order)
        t += "    " + Joined(branches[body], " | ") + ")\n      " + body + "\n";
    t += "  esac\n\n";

    t += "  if [[ $cur == -* ]]; then\n    COMPREPLY=($(compgen -W \"$common ${command:+${options[$command]}}\" -- "
         "\"$cur\"))\n    return\n  fi\n";
    t += "  case $command in\n";
    t += "    \"\") COMPREPLY=($(compgen -W \"" + Joined(WordsUnder(docs, "")) + "\" -- \"$cur\")) ;;\n";
    for (const std::string& g : Groups(docs))
        t += "    " + g + ") COMPREPLY=($(compgen -W \"" + Joined(WordsUnder(docs, g)) + "\" -- \"$cur\")) ;;\n";
    for (const CommandDoc& d : docs)
        for (const OptionDoc& o : d.options) {
            if (!o.argument)
                continue;
            if (o.files)
                t += "    \"" + d.path + "\") COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n";
            else if (!o.words.empty())
                t += "    \"" + d.path + "\") COMPREPLY=($(compgen -W \"" + Joined(o.words) + "\" -- \"$cur\")) ;;\n";
        }
    t += "  esac\n} && complete -F _duvid duvid\n";
    return t;
}

std::string ZshCompletion(const std::vector<CommandDoc>& docs)
{
    auto described = [](const OptionDoc& o) {
        std::string s = o.name + "[" + ZshText(Short(o.help)) + "]";
        if (o.takesValue)
            s += o.files ? ":path:_files" : ":value:" + (o.words.empty() ? "" : "(" + Joined(o.words) + ")");
        return ShellQuoted(s);
    };
    auto argument = [](const OptionDoc& o) {
        std::string name;
        for (const char c : o.name)
            name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return ShellQuoted("1:" + name + ":" + (o.files ? "_files" : "(" + Joined(o.words) + ")"));
    };
    std::string t = "#compdef duvid\n# zsh completion for duvid: its commands, their options and the values those\n# take. ";
    t += std::string(kMadeBy) + "\n\n_duvid() {\n  local -a common\n  common=(\n";
    for (const OptionDoc& o : docs.front().options)
        t += "    " + described(o) + "\n";
    t += "    '(- *)--help[the help]'\n    '(- *)--version[the version]'\n  )\n\n";
    t += "  # The command: the first two words that are neither options nor their values.\n";
    t += "  local -a command\n  local i skip=0\n  for ((i = 2; i < CURRENT; i++)); do\n"
         "    if ((skip)); then skip=0; continue; fi\n    case $words[i] in\n";
    t += "      " + Joined(ValueOptions(docs), "|") + ") skip=1 ;;\n";
    t += "      -*) ;;\n      *) ((${#command} < 2)) && command+=($words[i]) ;;\n    esac\n  done\n\n";
    t += "  case \"${command[*]}\" in\n";
    t += "    \"\") _arguments $common '1:command:(" + Joined(WordsUnder(docs, "")) + ")' ;;\n";
    for (const std::string& g : Groups(docs))
        t += "    " + g + ") _arguments $common '*:command:(" + Joined(WordsUnder(docs, g)) + ")' ;;\n";
    for (const CommandDoc& d : docs) {
        if (d.path.empty() || !WordsUnder(docs, d.path).empty() || d.options.empty())
            continue;
        t += "    \"" + d.path + "\")\n      _arguments $common";
        for (const OptionDoc& o : d.options)
            t += " \\\n        " + (o.argument ? argument(o) : described(o));
        t += " ;;\n";
    }
    t += "    *) _arguments $common ;;\n  esac\n}\n\n_duvid \"$@\"\n";
    return t;
}

std::string FishCompletion(const std::vector<CommandDoc>& docs)
{
    std::string t = "# fish completion for duvid: its commands, their options and the values\n# those take. ";
    t += std::string(kMadeBy) + "\n\n";
    t += "# The command so far: \"dallas set\" once both words are there.\nfunction __duvid_command\n"
         "    set -l words (commandline -opc)\n    set -e words[1]\n    set -l command\n    set -l skip 0\n"
         "    for w in $words\n        if test $skip -eq 1\n            set skip 0\n            continue\n"
         "        end\n        switch $w\n";
    t += "            case " + Joined(ValueOptions(docs)) + "\n                set skip 1\n";
    t += "            case '-*'\n            case '*'\n                if test (count $command) -lt 2\n"
         "                    set -a command $w\n                end\n        end\n    end\n    echo $command\nend\n\n";
    t += "function __duvid_is\n    test (__duvid_command) = \"$argv\"\nend\n\ncomplete -c duvid -f\n";
    auto option = [](const std::string& condition, const OptionDoc& o) {
        std::string line = "complete -c duvid" + condition + " -l " + o.name.substr(2);
        if (o.takesValue)
            line += o.files ? " -r -F" : " -x" + (o.words.empty() ? "" : " -a " + FishQuoted(Joined(o.words)));
        return line + " -d " + FishQuoted(Short(o.help)) + "\n";
    };
    for (const OptionDoc& o : docs.front().options)
        t += option("", o);
    t += "complete -c duvid -l help -s h -d 'the help'\ncomplete -c duvid -l version -d 'the version'\n\n";
    t += "complete -c duvid -n '__duvid_is \"\"' -a " + FishQuoted(Joined(WordsUnder(docs, ""))) + "\n";
    for (const std::string& g : Groups(docs))
        t += "complete -c duvid -n '__duvid_is " + g + "' -a " + FishQuoted(Joined(WordsUnder(docs, g))) + "\n";
    for (const CommandDoc& d : docs) {
        if (d.path.empty())
            continue;
        const std::string condition = " -n '__duvid_is " + d.path + "'";
        for (const OptionDoc& o : d.options) {
            if (!o.argument)
                t += option(condition, o);
            else if (o.files)
                t += "complete -c duvid" + condition + " -F\n";
            else
                t += "complete -c duvid" + condition + " -a " + FishQuoted(Joined(o.words)) + "\n";
        }
    }
    return t;
}

std::vector<CommandDoc> DuvidCommandDocs()
{
    CLI::App app{"", "duvid"};
    TopValues top;
    CommandValues values;
    const std::vector<CommandRow> rows = CommandTable(values);
    std::vector<CommandDoc> docs;
    BuildCommandLine(app, top, rows, [](const CommandRow&) {}, &docs);
    return docs;
}

} // namespace duvid::cli
