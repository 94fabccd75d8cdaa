// FESTATE1, the save-state container: the board's state payload wrapped with
// the game's id, the adapter's version text, the ROM fingerprint, the save
// time, the frames played, a half-size RGB565 thumbnail and a CRC-32. Slot
// files, the "--state" file and the start of an input movie are containers.
//
// Version 2, the form written (little-endian; W x H is the thumbnail):
//   0 magic "FESTATE1", 8 version u32, 12 game id char[32], 44 adapter
//   version text char[32], 76 fingerprint u32, 80 save time i64, 88 frames
//   played u32, 92 W u16, 94 H u16, 96 thumbnail 2WH, then N u32, the N
//   payload bytes and the CRC-32 (from 0) of everything before it.
// Version 1 (read only) has a 16-byte game id, so every field behind it
// stands 16 bytes earlier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "frontend/base/file_types.h"

// A version 2 container around a fresh save_state payload: a malloc'd block
// (the caller frees it) and its length, or null when save_state gives
// nothing, memory runs out or the picture's half size is no thumbnail the
// reader would take (a side of 0 or above 1024); errno is ENOMEM when it was
// memory that ran out.
uint8_t* festate_write(size_t* length);

// The largest container the reader takes from the working adapter: the
// version 2 header, the largest thumbnail, the adapter's largest payload (or
// any the length field can give, when the adapter does not tell) and the CRC.
uint64_t festate_size_max();

// A file that should hold a container, read whole when it is a regular file
// of at most festate_size_max() bytes (platform/file_read.h) that begins
// with the magic: the malloc'd bytes, or null with errno ENOENT when there is
// none, else with the reason ("not a save state" for another magic, as
// festate_read would say).
char* festate_file_read(const char* path, size_t* length, char* reason, size_t reason_size);

// What stands at the path itself (no link followed), judged by the
// container's magic, version and checksum alone (never by game or revision):
enum class state_file_kind {
    none,   // nothing
    other,  // no regular file beginning with the magic, or it cannot be read
    torn,   // the magic, but no whole container of a version this build knows
    state,  // a whole container, or one of a version this build does not know
};
// The kind, with the reason for other and torn.
state_file_kind festate_file_kind(const char* path, char* reason, size_t reason_size);

// Whether the regular file at the path is a whole container of a version
// this build knows, of whichever game.
bool festate_file_whole(const char* path);

// Checks a container held in memory against the working adapter; the
// payload inside data and its length, or null with the reason in error.
// Fills slot, when given, from the thumbnail check on (its texture when a
// renderer exists).
const uint8_t* festate_read(const uint8_t* data, size_t length, slot_info* slot, size_t* payload_length, char* error,
                            size_t error_size);

// The fixed fields of either version: what is read of a container before
// its thumbnail.
inline constexpr size_t FESTATE_HEAD_SIZE = 96;

// Checks the container of length bytes that begins at offset in an open
// file from its head alone: every check of festate_read but the checksum,
// which needs every byte, with the board's check given the payload's first
// bytes (it judges the block's header). Reads the fixed fields, the
// thumbnail when slot is given and a renderer exists, N and a few kB of the
// payload, never the rest unless the file's length is at odds with its
// fields: it is then read to check the checksum, so that it is refused with
// festate_read's reason. Fills slot as festate_read does.
bool festate_file_head(FILE* file, uint64_t offset, uint64_t length, slot_info* slot, char* error, size_t error_size);

// A slot file judged from its head (festate_file_head) within the bound of
// festate_file_read: 1 when usable, 0 when not, with the reason, -1 when
// there is no file.
int festate_file_check(const char* path, slot_info* slot, char* reason, size_t reason_size);
