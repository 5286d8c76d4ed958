// The file loaders and savers that the shell calls: dispatch by extension, snapshots, screens.
#pragma once

void open_file(const char* file_name);
void snapshot_load(const char* file_name);
void snapshot_save();
void screen_load(const char* file_name);
void screen_save();
void tape_load(const char* file_name, bool tzx);
