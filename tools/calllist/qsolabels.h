// The QSO labels for the backs of the cards: per call worked, its contacts
// three to a label in the label file's form, in the order of the address
// labels, and those of the stations that go through the outgoing bureau in
// the order the bureau sorts by.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/calllist/labels.h"
#include "tools/calllist/makelist.h"
#include "tools/calllist/prefixlist.h"

namespace calllist {

// What a QSO label shows of a contact, as the log writes it (trimmed).
struct QsoFields {
  std::string call;  // CALL, upper-cased
  std::string date, time, band, freq, mode, submode, rst_sent;
  bool card_received = false;  // QSL_RCVD Y
};

// The contact line of a label: DDMMMYY, the UTC time, the band, the mode
// and the report sent in their columns, each cut to its width or blank.
std::string ContactLine(const QsoFields& qso);

// The labels of one call's contacts (in time order, three a label), each of
// six lines ending in CR LF: the heading with " via MANAGER" (left out when
// the heading would pass 31 characters) and " K/N" when there are several.
std::string CallLabels(const std::string& call, const std::string& manager, std::vector<QsoFields> contacts,
                       std::size_t& labels);

struct CardLabels {
  std::string direct;  // the QSO labels of the stations with an address label, in its order
  std::size_t direct_labels = 0, direct_calls = 0;
  std::string bureau;  // those of the stations for the outgoing bureau, in its order
  std::size_t bureau_labels = 0, bureau_calls = 0;
  std::vector<std::string> unfiled;  // routing calls the prefix list does not know: sorted last
  std::size_t us_unlabelled = 0;     // calls without an address label whose card goes to a US call
};

// The blocks of each part's label file, part k's at k - 1 (LabelBlocks);
// null for a part whose label file is not given.
using LabelParts = std::vector<const std::vector<LabelBlock>*>;

// The QSO labels of the chosen contacts of `log` of the parts given, as
// MakeList with choice.cards gave them in `list`. The direct labels come
// part by part in the order of the address labels. Without `prefixes` no
// bureau pile is made.
void MakeCardLabels(const char* log, const ListResult& list, const LabelParts& parts, const PrefixList* prefixes,
                    CardLabels& out);

// The bureau's pile as the mark step reads it back: every label it holds,
// by heading, and the label each of its contacts is on. Its order, which
// only the prefix list gives, does not matter there.
struct Pile {
  struct Contact {
    std::size_t index;    // in list.cards
    std::size_t card;     // the pile's card (a call and its route), from 0
    std::string heading;  // of the label that holds it
  };
  std::vector<Contact> contacts;
  std::unordered_map<std::string, std::string> labels;  // heading -> the label's six lines, each ended by CR LF
  std::size_t cards = 0;
};

void BureauPile(const char* log, const ListResult& list, const LabelParts& parts, Pile& pile);

}  // namespace calllist
