// Every message a file load may show in its error box, for harnesses that check that nothing but
// the loaders' own words ever reaches the user.
#pragma once
#include <string>

// Answers whether the text is exactly one of the listed messages. The match is whole and
// case-sensitive, so a message with extra words, a trailing full stop or different capitals counts
// as unknown.
inline bool loader_message_known(const std::string& text) {
  // The array is a function-local static. Every entry is checked, so the order of the entries does
  // not change the answer.
  static const char* const known[] = {
      "unknown file type", "unsupported file type", "cannot open snapshot file",
      "cannot open screen file", "out of memory", "unsupported hardware type",
      "invalid page number", "tape file corrupt", "invalid TZX file",
      "TZX signature or version number invalid", "TZX format error", "hardware not supported",
      "unknown block in TZX file", "SNA file is not 49179 bytes long",
      "invalid interrupt mode in SNA file", "cannot save SNA file: the stack is in ROM",
      "cannot open ZIP file", "ZIP file damaged", "no tape, snapshot or screen file in ZIP file",
      "encrypted ZIP file", "unsupported compression in ZIP file", "file in ZIP file larger than 16 MB",
      "direct recording of 0 T-states per sample in TZX file",
      "CSW sample rate of 0 in TZX file", "unknown CSW compression in TZX file",
      "CSW data damaged in TZX file", "CSW data too large in TZX file",
      "generalized data symbol out of range in TZX file", "TZX jump out of range",
      "TZX call out of range", "nested TZX call", "nested TZX loop",
      "TZX blocks loop without playing anything", "tape plays for more than an hour",
      "snapshot file cut short", "damaged page in snapshot file", "RAM bank missing from snapshot file",
      "SNA file length does not fit its paged bank"};
  // Compares the std::string with each C string in turn and returns at the first match.
  for (const char* message : known)
    if (text == message) return true;
  // An empty text also ends here, since no entry is empty.
  return false;
}
