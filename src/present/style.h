// Terminal styling (SGR sequences), and the server's highlight markers
// turned into styling. The append_ forms write into a caller's buffer; the
// others return a new text.
#pragma once

#include <string>
#include <string_view>

namespace vestrimo::present {

// `text` between a reset + "ESC[<style>;<color>m" opening and a closing reset.
// The text is not examined: a line feed inside it gets no special treatment.
std::string fancy(std::string_view text, std::string_view color, std::string_view style = "0");

// Bold red, styled line by line so that line feeds stay outside any styling.
std::string red(std::string_view text);
void append_red(std::string_view text, std::string& out);

// Underlined green, styled line by line like red().
std::string green(std::string_view text);

// Replaces each marked span of `line` by its inner text: plain when `remove`
// or `no_color` is set, green otherwise. Spans are found once in the line as
// received, and every occurrence of a span's text is replaced in turn, so
// text that a replacement produces is never searched again.
std::string highlight(std::string_view line, bool no_color, bool remove = false);
void append_highlighted(std::string_view line, bool no_color, bool remove, std::string& out);

// Whether highlight() replaces each marked span of `line` just where it
// stands (it does when every '<' of the line opens a span, or none does):
// then the styled and the plain result show the same characters on the
// same lines, apart from SGR sequences.
bool highlights_in_place(std::string_view line);

}  // namespace vestrimo::present
