// The frame of a line chart: two axes, ticks with numeric labels and both titles,
// drawn into any rectangle of a device context.
#pragma once

#include <cstdint>

#include "tavrin/windows.h"

// Draws the axes of the plot rectangle (left, top, right, bottom): the y axis runs from 0
// at bottom to yMax at top, the x axis from 0 at left to xMax at right. `band` is the room
// reserved for labels and titles; the text height is (band - 8) / 3. Each format takes one
// double; a formatted label keeps at most 5 characters. An axis with fewer than one
// division gets its line and title but no ticks. The DC keeps the pen and font it had.
void DrawAxes(HDC dc, int16_t band, int16_t left, int16_t top, int16_t right, int16_t bottom,
              int16_t xDivisions, float xMax, LPCSTR xFormat, LPCSTR xTitle, int16_t yDivisions,
              float yMax, LPCSTR yFormat, LPCSTR yTitle);
