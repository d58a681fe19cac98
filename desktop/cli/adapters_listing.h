#pragma once

#include "desktop/core/attached_adapters.h"

#include <QString>

namespace qvd {

class MTCommunication;

// The text of `adapters`: a block per place with what each model it was asked
// as answered (`answers` in the order of the places and their models), or
// "No adapters found.".
QString adaptersText(const AttachedAdapters& adapters, const QList<QList<AdapterAnswer>>& answers);

// qvdownload-cli adapters: finds what is attached, asks each place, prints
// the blocks on standard output. 0 when the listing worked.
int listAdapters(MTCommunication& communication);

}  // namespace qvd
