// Descriptions of the result codes of the display, sound and COM calls the engine was
// designed against, for the error dialog. The engine's own failures use -1.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct ResultCode {
    uint32_t code;
    const char* name;         // the first of its names where one value has several
    const char* description;  // one sentence
};

// Every described code, in ascending order of value.
std::span<const ResultCode> resultCodeTable();

// The description of `code`; "No description" for a code not in the table.
const char* describeResult(int32_t code);

// The error dialog's message: place, text, the code as a signed decimal, its description.
std::string errorMessage(const std::string& place, const std::string& text, int32_t code);
