// Opening and closing the selected adapter.
#pragma once

#include <cstdint>

namespace zorvik {

class LibraryState;

// Opens the adapter the model code selects: 0, 212 when already open, 211
// when busy, 210 for an unknown model, or the transport's code.
uint8_t startCommunication(LibraryState& state);

// Closes the opened adapter, retrying a failing close for up to 1000 ms:
// the last close result, 211 when busy, 210 for an unknown model.
uint8_t closeCommunication(LibraryState& state);

}  // namespace zorvik
