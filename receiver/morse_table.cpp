/*
 * One fixed table of 45 characters and their codes, looked up in either direction by linear scan.
 */
#include "receiver/morse_table.h"

#include <array>

namespace korvatelis {

namespace {

constexpr std::array<MorseSymbol, 45> kAlphabet{{
    {'A', ".-"},     {'B', "-..."},   {'C', "-.-."},   {'D', "-.."},    {'E', "."},      {'F', "..-."},
    {'G', "--."},    {'H', "...."},   {'I', ".."},     {'J', ".---"},   {'K', "-.-"},    {'L', ".-.."},
    {'M', "--"},     {'N', "-."},     {'O', "---"},    {'P', ".--."},   {'Q', "--.-"},   {'R', ".-."},
    {'S', "..."},    {'T', "-"},      {'U', "..-"},    {'V', "...-"},   {'W', ".--"},    {'X', "-..-"},
    {'Y', "-.--"},   {'Z', "--.."},   {'0', "-----"},  {'1', ".----"},  {'2', "..---"},  {'3', "...--"},
    {'4', "....-"},  {'5', "....."},  {'6', "-...."},  {'7', "--..."},  {'8', "---.."},  {'9', "----."},
    {'-', "-....-"}, {'/', "-..-."},  {'?', "..--.."}, {'.', ".-.-.-"}, {',', "--..--"}, {'=', "-...-"},
    {'+', ".-.-."},  {'@', ".--.-."}, {':', "---..."},
}};

}  // namespace

std::span<const MorseSymbol> MorseAlphabet() { return kAlphabet; }

std::string_view MorseCode(char character) {
  // Only ASCII a to z are upper-cased. Any other character is compared as given.
  if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 'a' + 'A');
  for (const MorseSymbol& symbol : kAlphabet) {
    if (symbol.character == character) return symbol.code;
  }
  // Characters not in the table, '\0' among them, get an empty view.
  return {};
}

// Returns the first entry whose code matches; an empty code matches none and gives '\0'.
char CharacterForMorse(std::string_view code) {
  for (const MorseSymbol& symbol : kAlphabet) {
    if (symbol.code == code) return symbol.character;
  }
  return '\0';
}

}  // namespace korvatelis
