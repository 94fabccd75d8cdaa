// Trimming of text lines read from settings files.
#pragma once

// Removes leading blanks and tabs and trailing blanks, tabs, carriage returns
// and line feeds, in place.
void str_trim(char* text);
