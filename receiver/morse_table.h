#pragma once

#include <span>
#include <string_view>

namespace korvatelis {

// One character of international Morse code: '.' a dit, '-' a dah.
struct MorseSymbol {
  char character;
  std::string_view code;
};

// Every character the receiver can read: letters, digits and the usual punctuation.
std::span<const MorseSymbol> MorseAlphabet();

// The code of `character` (either case for letters), or an empty view when Morse has none.
std::string_view MorseCode(char character);

// The character sent as `code`, or '\0' when no character has that code.
char CharacterForMorse(std::string_view code);

}  // namespace korvatelis
