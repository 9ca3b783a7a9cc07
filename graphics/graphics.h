// graphics.h — the graphics library: modes, pages, lines and text over the
// emulated adapters of hardware.h.
//
// USAGE
//   registerbgidriver(EGAVGA_driver);          // both images live in memory;
//   registerbgidriver(Herc_driver);            // nothing is read from files
//   int driver = EGA, mode = EGAHI;
//   initgraph(&driver, &mode, "");             // the path is accepted, unused
//   if (graphresult() < 0) ...                 // grapherrormsg(code) says why
//   setactivepage(1); cleardevice();
//   moveto(10, 10); lineto(100, 50);
//   setvisualpage(1);
//   closegraph();
//
// SCREEN COORDINATES
//   Integer pixels. x grows to the right, y grows DOWNWARD, (0, 0) is the
//   top-left pixel, (getmaxx(), getmaxy()) the bottom-right one.
//
// MODES
//   driver EGA (3), mode EGAHI (1):     640 x 350, 16 colours, aspect 7750:10000
//   driver HERCMONO (7), mode HERCMONOHI (0): 720 x 348, 2 colours, aspect 7500:10000
//   Both have two pages. After initgraph: page 0 active and shown, drawing
//   colour = the mode's largest (15 or 1) on background 0, solid one-pixel
//   lines drawn over what is there, text left/top, horizontal, 8 x 8 font,
//   size 1, current position (0, 0).
//
// ERRORS
//   Operations store a code; graphresult() returns the last one and resets it
//   to grOk. Drawing before initgraph (or after closegraph) stores
//   grNoInitGraph and draws nothing. Pixels off the screen are clipped
//   silently: nothing is ever written outside a page.
//
// TEXT
//   The built-in font is 8 x 8 with the spacing inside the cell: a text's box
//   is 8 px a character by 8 px. The justification places that box on the
//   anchor: horizontally left (box starts at x), centre, right (box ends at
//   x); vertically bottom (box's bottom row is y), centre, top (box's top row
//   is y). Vertical text (VERT_DIR) is the same box turned a quarter turn
//   counter-clockwise and reads upward: the horizontal justification places
//   its 8-px thickness on x, the vertical one places its length on y, so
//   (CENTER_TEXT, BOTTOM_TEXT) puts the first character at the anchor and
//   runs upward. outtextxy does not move the current position.
#pragma once

#include <cstdint>

enum graphics_drivers {
    DETECT = 0,
    CGA = 1,
    MCGA = 2,
    EGA = 3,
    EGA64 = 4,
    EGAMONO = 5,
    IBM8514 = 6,
    HERCMONO = 7,
    ATT400 = 8,
    VGA = 9,
    PC3270 = 10,
};

enum graphics_modes {
    EGALO = 0,
    EGAHI = 1,
    HERCMONOHI = 0,
};

enum graphics_errors {
    grOk = 0,
    grNoInitGraph = -1,
    grNotDetected = -2,
    grFileNotFound = -3,
    grInvalidDriver = -4,
    grNoLoadMem = -5,
    grNoScanMem = -6,
    grNoFloodMem = -7,
    grFontNotFound = -8,
    grNoFontMem = -9,
    grInvalidMode = -10,
    grError = -11,
    grIOerror = -12,
    grInvalidFont = -13,
    grInvalidFontNum = -14,
    grInvalidDeviceNum = -15,
    grInvalidVersion = -18,
};

enum text_just { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2, BOTTOM_TEXT = 0, TOP_TEXT = 2 };
enum text_direction { HORIZ_DIR = 0, VERT_DIR = 1 };
enum font_names { DEFAULT_FONT = 0 };

// The two driver images, linked into the program. registerbgidriver accepts
// exactly these.
extern const unsigned char EGAVGA_driver[];
extern const unsigned char Herc_driver[];

// Registers a driver image. Returns its driver number (EGA or HERCMONO), or
// grInvalidDriver for anything that is not one of our images.
int registerbgidriver(const void *driver);

// Enters the mode. On failure stores a negative code in *graphdriver and for
// graphresult: grInvalidDriver for a driver that was not registered (or is
// not one of ours), grInvalidMode for a mode the driver does not have,
// grError when graphics are already on.
void initgraph(int *graphdriver, int *graphmode, const char *pathtodriver);

// Leaves graphics and restores the former text mode. The video memory keeps
// its contents, as it does on the machine.
void closegraph();

int graphresult();
const char *grapherrormsg(int errorcode);

int getmaxx();
int getmaxy();
int getmaxcolor();
void getaspectratio(int *xasp, int *yasp);

// p is 0 or 1; other values store grError and change nothing.
void setactivepage(int page);
void setvisualpage(int page);
int getactivepage();
int getvisualpage();

// Fills the active page with the background colour and moves to (0, 0).
void cleardevice();

void moveto(int x, int y);
// Draws from the current position to (x, y), both end points set, and moves there.
void lineto(int x, int y);
// The lines from the current position to (xs[0], ys[0]), on to (xs[1],
// ys[1]), and so on to the last of `count` points, where it moves: the same
// pixels, page and observer calls (one a line) as `count` calls of lineto,
// drawn at less cost a line. count 0 or below does nothing.
void polylineto(int count, const int *xs, const int *ys);
int getx();
int gety();

// Reads and sets single pixels of the active page; off-screen reads give 0.
unsigned getpixel(int x, int y);
void putpixel(int x, int y, int color);
void setcolor(int color);
int getcolor();

void settextjustify(int horiz, int vert);
void settextstyle(int font, int direction, int charsize);
void outtextxy(int x, int y, const char *textstring);
int textwidth(const char *textstring);
int textheight(const char *textstring);

// Observers of the screen. A display (or a test) that wants to watch the
// picture registers one; the layer calls it after every drawing call and on
// every change of the visual page. Only one observer at a time; nullptr
// removes it. The observer reads the visual page through hardware.h.
struct ScreenObserver {
    virtual ~ScreenObserver() = default;
    // The mode is on: `driver` (EGA or HERCMONO) says which adapter draws.
    virtual void graphics_started(int driver, int width, int height, int xasp, int yasp) = 0;
    // A drawing call (line, text, clear, pixel) changed page `page`.
    virtual void page_drawn(int page) = 0;
    // The visual page is now `page`.
    virtual void page_shown(int page) = 0;
    // closegraph() is leaving the mode: the adapter still shows the visual
    // page of the last setvisualpage, as the program left it.
    virtual void graphics_ended() = 0;
};
void set_screen_observer(ScreenObserver *observer);
