// The life of an attractor slot: free -> created -> in use -> free, with the frame
// title and the attractor menu entries kept in step through the Frontend.
#pragma once

#include <cstdint>

// Empties every slot and the collection, ActAttraktor = -1, and puts the six default
// formulas into the collection.
void InitAlleFormeln();
// The model's globals back to their start-up state: every attractor closed (its
// views through the front end), no command or justify dialog open, the collection
// of InitAlleFormeln and the settings of ResetSettings. A session of the tool and
// each test begin and end with it.
void ResetModel();
// Takes the lowest free slot and fills it with an empty attractor. wMode 0 then runs
// the attractor dialog (a Cancel frees the slot again and re-activates the attractor
// that was active before); any other wMode makes the slot without a dialog.
// Returns 1 when an attractor was made; it is then ActAttraktor.
uint16_t NewAttractor(uint16_t wMode);
// Puts a created or changed attractor into service: titles, menu entry, state.
void InitNewAttractor(uint16_t wAttr);
void ActivateAttractor(uint16_t wAttractor);
// Closes every view of the attractor and releases its blocks. Does nothing for a
// free slot or an invalid index.
void CloseAttractor(int wAttr);

// Frees the number cells, then parses formulas 0..wDimension-1 into their buffers
// (creating a buffer where a slot has none). Letters keep their states and every
// value stays, so re-parsing any number of times never runs out of number cells.
void ReparseFormulas(uint16_t wAttr);

// Gives the attractor's list and trees their direct addresses for a computation,
// and takes them back.
void LockAttractor(uint16_t wAttr);
void UnlockAttractor(uint16_t wAttr);
