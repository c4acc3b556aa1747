// The fitness chart: the mean-fitness curve inside the chart control, drawn in full
// for repaints or one point at a time for the animation.
#pragma once

#include <cstdint>

#include "tavrin/windows.h"

// Points already plotted, which is also the generation plotted next: 0 until the first
// experiment, 70 once the curve is complete.
extern int16_t ShownCount;
// Where the last plotted point landed; the next segment starts there.
extern POINT LastPoint;
// The plot rectangle inside the chart control, derived from its client rectangle on
// every DrawChart.
extern RECT ChartFrame;

// Full form (redraw non-zero): clears the control and, once an experiment has run, draws
// the axes and points 0 .. ShownCount - 1. Incremental form (redraw zero): plots point
// ShownCount and advances ShownCount. A null window does nothing.
void DrawChart(HWND chartWindow, int16_t redraw);

// Records the device position of (xValue, yValue) in lastPoint; if xValue > 0, first
// draws a 2-pixel red segment to it from the previous lastPoint. The maxima are non-zero.
void PlotPoint(HDC dc, POINT& lastPoint, int16_t left, int16_t top, int16_t right, int16_t bottom,
               float xValue, float yValue, float xMax, float yMax);
