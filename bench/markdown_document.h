#pragma once
// The long markdown document of the markdown benchmarks, made the same way every run: about 3,000
// blocks and 1 MiB of headings, paragraphs with inline code, links, emphasis, key chips and
// badges, lists, task lists, tables, alerts, callouts and code groups, and 200 fenced code blocks
// of 15 to 40 lines in C++, TypeScript, JSON, Python, shell and HTML.

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench_markdown {

// A fixed linear congruential sequence: the same document on every machine.
struct Sequence {
  std::uint64_t state = 0x2545f4914f6cdd1dull;
  std::uint32_t next(std::uint32_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>((state >> 33) % bound);
  }
};

inline std::string code_line(const char* language, std::size_t i) {
  const std::string n = std::to_string(i);
  const std::string l(language);
  if (l == "cpp") return "  auto value" + n + " = compute(\"item\", " + n + "); // step " + n + "\n";
  if (l == "ts") return "  const value" + n + ": number = await load(`item-${" + n + "}`);\n";
  if (l == "json") return "  \"key" + n + "\": {\"count\": " + n + ", \"on\": true},\n";
  if (l == "python") return "    value_" + n + " = compute(\"item\", " + n + ")  # step\n";
  if (l == "sh") return "sudo apt install -y package" + n + " && echo \"$HOME/" + n + "\"\n";
  return "  <div class=\"row\" data-index=\"" + n + "\">{{ item" + n + " }}</div>\n";
}

inline std::string code_block(Sequence& seq, std::size_t index) {
  static const char* kLanguages[] = {"cpp", "ts", "json", "python", "sh", "html"};
  const char* language = kLanguages[index % 6];
  const std::size_t lines = 15 + seq.next(26);
  std::string out = std::string("```") + language + " [src/file" + std::to_string(index) + "]\n";
  for (std::size_t i = 0; i < lines; ++i) out += code_line(language, i);
  return out + "```\n\n";
}

inline std::string paragraph(Sequence& seq, std::size_t i) {
  std::string out;
  const std::size_t sentences = 3 + seq.next(4);
  for (std::size_t s = 0; s < sentences; ++s) {
    out += "The reader keeps **chapter " + std::to_string(i) + "** open while `fetch_page(" +
           std::to_string(s) + ")` loads the next *image* from [the mirror](https://example.org/" +
           std::to_string(i) + ") in the background. ";
  }
  if (i % 3 == 0) out += "Press :kbd{value=meta} :kbd{value=K} to search. ";
  if (i % 4 == 0) out += ":badge[New]{color=success} ";
  return out + "\n\n";
}

// About 1 MiB; every block kind of the list above.
inline std::string generate_document(std::size_t target_bytes = 1u << 20) {
  Sequence seq;
  std::string out;
  std::size_t code_blocks = 0;
  for (std::size_t i = 0; out.size() < target_bytes; ++i) {
    switch (i % 16) {
      case 0:
        out += "## Section " + std::to_string(i / 16) + "\n\n";
        break;
      case 1:
      case 2:
      case 4:
      case 6:
      case 8:
      case 9:
      case 11:
      case 13:
        out += paragraph(seq, i);
        break;
      case 3:
        out += "- first item with `code`\n- second item with a [link](https://example.org)\n"
               "- third item\n\n";
        break;
      case 5:
        out += "- [x] done task\n- [ ] open task with **bold**\n\n";
        break;
      case 7:
        out += "| Name | Count | Note |\n|:--|--:|:-:|\n| a | 1 | `x` |\n| b | 22 | *y* |\n"
               "| c | 333 | z |\n\n";
        break;
      case 10:
        out += "> [!TIP]\n> Keep the library folder on a fast disk.\n\n";
        break;
      case 12:
        out += "::callout{icon=i-lucide-info color=info}\nA callout with `code` inside.\n::\n\n";
        break;
      case 14:
        out += "::code-group\n```ts [a.ts]\nconst a = 1;\n```\n```sh [b.sh]\necho b\n```\n::\n\n";
        break;
      case 15:
        if (code_blocks < 200) {
          out += code_block(seq, code_blocks++);
        } else {
          out += paragraph(seq, i);
        }
        break;
    }
  }
  return out;
}

}  // namespace bench_markdown
