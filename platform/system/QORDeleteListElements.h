// Freeing a list<T> whose elements were made with new, as the connections
// reader makes the multiplicity values it hands over.
#pragma once

#include "list.h"

// Deletes every element, then frees the block and empties the list.
template <class T>
void QORDeleteListElements(list<T>& items) {
  for (int i = 0; i < items.Size(); ++i) delete items[i];
  items.Discard();
}
