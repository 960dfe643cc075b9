/*
 * Builds the factory drum sequences in code, then a short list of setups that refer to some of
 * them by name. Each sequence block first gives all its rows one loop length, then writes pattern
 * 0 from text rows. The other three patterns start as copies of an earlier one and overwrite only
 * the rows that differ, so the order of copies and edits decides what each inherits. A chain of 16
 * slots then arranges the patterns, some sequences add parameter lanes, and the finished value is
 * copied into the list.
 */
#include "tools/factory/FactoryContent.h"

// Pattern rows are written as text, one character per step:
//   'X' accent (1.0), 'x' normal (0.8), 'o' soft (0.55), 'g' ghost (0.3), '.' rest.
// Rows follow the pad order: 0 kick, 1 rim, 2 snare, 3 clap, 4 snare 2, 5 tom low,
// 6 hat closed, 7 tom mid, 8 hat pedal, 9 tom high, 10 hat open, 11 crash.
namespace FactoryContent
{
namespace
{
// The values are used directly as indices into pattern.rows and are also passed as a lane's sound,
// so inserting or moving a name shifts both.
enum RowIndex { kick, rim, snare, clap, snare2, tomLow, hatClosed, tomMid, hatPedal, tomHigh, hatOpen, crash };

// Replaces a row rather than merging into it. For "X..x" the length becomes 4, steps 0 and 3 are
// hits at 1.0 and 0.8, and steps 1 and 2 are rests.
void setRow (Pattern& pattern, int row, const std::string& text, int resolution = 2)
{
    auto& r = pattern.rows[(size_t) row];
    // The length comes from the text, not from setLoop, so a row typed with 15 characters in a
    // 16-step loop would cycle one step early and drift against the others.
    r.length = (int) text.size();
    r.resolution = resolution;
    // Writing stops after step index 47, and steps beyond the end of a shorter text keep their old
    // contents.
    for (size_t s = 0; s < text.size() && s < 48; ++s)
    {
        const auto c = text[s];
        const bool hit = c != '.';
        r.steps[s] = hit ? '1' : '0';
        // A rest also stores 1.0, and its '0' step is what keeps it silent. A character outside
        // the legend counts as a hit at 1.0.
        r.velocities[s] = c == 'X' ? 1.0 : c == 'x' ? 0.8 : c == 'o' ? 0.55 : c == 'g' ? 0.3 : 1.0;
    }
}

// Every row of every pattern gets the length and resolution of the loop, so rows
// that stay silent still cycle with the rest.
void setLoop (Sequence& seq, int length, int resolution = 2)
{
    for (auto& p : seq.patterns)
        for (auto& r : p.rows)
        {
            r.length = length;
            r.resolution = resolution;
        }
}

// The ids are 1 and 2 within each sequence that has lanes and start again in the next one. Points
// are listed with their first number rising from 0, and interpolation stays 0 unless the caller
// passes it.
Lane lane (juce::int64 id, int sound, const char* parameter, double bars, int loop, std::vector<LanePoint> points, int interpolation = 0)
{
    Lane l;
    l.id = id;
    l.sound = sound;
    l.parameter = parameter;
    l.bars = bars;
    l.loop = loop;
    l.interpolation = interpolation;
    l.points = std::move (points);
    return l;
}

// The slots hold pattern numbers, 0 to 3 for the patterns filled below. A list with fewer than 16
// entries would still compile and fill the remainder with 0, which means pattern 0 and not an
// empty slot.
void chain (Sequence& seq, std::array<int, 16> slots) { seq.songChain = slots; }

} // namespace

std::vector<Sequence> buildSequences()
{
    std::vector<Sequence> list;

    {
        Sequence s; s.name = "80's Theme"; s.bpm = 118; setLoop (s, 16);
        auto& a = s.patterns[0];
        setRow (a, kick,      "X.......X.x.....");
        setRow (a, snare,     "....X.......X...");
        setRow (a, clap,      "....x.......x...");
        setRow (a, hatClosed, "x.o.x.o.x.o.x.o.");
        setRow (a, hatOpen,   "..............x.");
        setRow (a, crash,     "X...............");
        // The assignment copies every row as it stands now. Later edits to b leave a alone, and
        // later edits to a would not reach b.
        auto& b = s.patterns[1]; b = a;
        setRow (b, kick,      "X.......X.x...x.");
        // A row of dots is needed to remove the crash copied from a; leaving the call out would
        // keep the hit on step 0.
        setRow (b, crash,     "................");
        setRow (b, tomHigh,   "..........x.....");
        // Starts from b, so it keeps the busier kick, the silent crash and the high tom on step
        // 10.
        auto& c = s.patterns[2]; c = b;
        setRow (c, hatClosed, "x.x.x.x.x.x.x.x.");
        setRow (c, snare2,    "..g.......g..g..");
        // Goes back to a, so the ghost notes and denser hats of c are not carried into the fill.
        // The snare loses its hit on step 12 to make room for the toms falling from step 8 to 15.
        auto& d = s.patterns[3]; d = a;
        setRow (d, crash,     "................");
        setRow (d, tomHigh,   "........x.x.....");
        setRow (d, tomMid,    "............x.x.");
        setRow (d, tomLow,    "..............xX");
        setRow (d, snare,     "....X...........");
        // The fill in pattern 3 closes each half of the chain, at slots 7 and 15.
        chain (s, { 0, 1, 0, 1, 0, 1, 2, 3, 0, 1, 0, 1, 2, 2, 2, 3 });
        s.lanes.push_back (lane (1, hatClosed, "noiseDecay", 2, 0, { { 0, 0.4 }, { 0.5, 0.5 }, { 1, 0.7 } }));
        s.lanes.push_back (lane (2, snare, "filterCutoff", 4, 2, { { 0, 0.45 }, { 1, 0.55 } }));
        list.push_back (s);
    }
    {
        Sequence s; s.name = "Electro Boogie"; s.bpm = 112; setLoop (s, 16);
        auto& a = s.patterns[0];
        setRow (a, kick,      "X.....x...X.....");
        setRow (a, rim,       "..x...x...x..x..");
        setRow (a, snare,     "....X.......X...");
        setRow (a, clap,      "....x.......x...");
        setRow (a, hatClosed, "xoxoxoxoxoxoxoxo");
        setRow (a, hatOpen,   "......x.......x.");
        auto& b = s.patterns[1]; b = a;
        setRow (b, kick,      "X.....x...X..x..");
        setRow (b, tomLow,    "...........x....");
        auto& c = s.patterns[2]; c = a;
        setRow (c, kick,      "X.........X.....");
        setRow (c, hatClosed, "x.x.x.x.x.x.x.x.");
        setRow (c, snare2,    ".......g.......g");
        // Built on b for its extra kick on step 13. The low tom b had on step 11 disappears,
        // because the row set below holds only step 14.
        auto& d = s.patterns[3]; d = b;
        setRow (d, tomHigh,   "........x.x.....");
        setRow (d, tomMid,    "............x...");
        setRow (d, tomLow,    "..............x.");
        setRow (d, crash,     "X...............");
        chain (s, { 0, 0, 0, 1, 0, 0, 0, 3, 2, 2, 2, 1, 0, 0, 1, 3 });
        s.lanes.push_back (lane (1, clap, "pan", 2, 2, { { 0, 0.35 }, { 1, 0.65 } }));
        // The only lane here that passes an interpolation value. Its pitch rises from 0.5 to 0.53
        // and is back at 0.5 by 0.75.
        s.lanes.push_back (lane (2, rim, "oscPitch", 1, 0, { { 0, 0.5 }, { 0.5, 0.53 }, { 0.75, 0.5 } }, 1));
        list.push_back (s);
    }
    {
        // Swing on a triplet grid: twelve steps per bar at 1/8T.
        Sequence s; s.name = "Full Swing"; s.bpm = 152; setLoop (s, 12, 1);
        auto& a = s.patterns[0];
        // Every row in this block must pass resolution 1. Without it the default of 2 would
        // replace what setLoop set, and that row would run on a different grid from the rest.
        setRow (a, hatOpen,  "X..x.xX..x.x", 1);
        setRow (a, hatPedal, "...x.....x..", 1);
        setRow (a, kick,     "g..g..g..g..", 1);
        setRow (a, snare2,   ".....g.....o", 1);
        auto& b = s.patterns[1]; b = a;
        setRow (b, snare2,   "..g..o..g...", 1);
        setRow (b, rim,      ".....x......", 1);
        auto& c = s.patterns[2]; c = a;
        setRow (c, snare,    "........o..x", 1);
        setRow (c, kick,     "g..g..g..g.x", 1);
        auto& d = s.patterns[3]; d = a;
        setRow (d, snare,    "x.ox.ox.oX..", 1);
        setRow (d, tomLow,   "..........x.", 1);
        // The accent sits on the last triplet, step 11, so it leads into the pattern that follows.
        setRow (d, crash,    "...........X", 1);
        chain (s, { 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 1, 1, 2, 3 });
        list.push_back (s);
    }
    {
        Sequence s; s.name = "Groovy Rider"; s.bpm = 100; setLoop (s, 16);
        auto& a = s.patterns[0];
        setRow (a, kick,      "X..x..x...x.....");
        setRow (a, snare,     "....X.......X...");
        setRow (a, snare2,    ".g.....g.g....g.");
        setRow (a, clap,      "....x.......x...");
        // The crash row carries the steady eighth notes here and the closed hat row stays silent,
        // so muting the crash would take away the pulse.
        setRow (a, crash,     "x.o.x.o.x.o.x.o.");
        setRow (a, hatPedal,  "....x.......x...");
        auto& b = s.patterns[1]; b = a;
        setRow (b, kick,      "X..x..x...x..x..");
        setRow (b, hatOpen,   "..............x.");
        auto& c = s.patterns[2]; c = a;
        setRow (c, crash,     "x.x.x.x.x.x.x.x.");
        setRow (c, rim,       "..x.....x.....x.");
        // Keeps the kick and open hat of b, while the toms step down in turn: high on 8 and 9, mid
        // on 10 and 11, low on 12 to 14.
        auto& d = s.patterns[3]; d = b;
        setRow (d, tomHigh,   "........xx......");
        setRow (d, tomMid,    "..........xx....");
        setRow (d, tomLow,    "............xxX.");
        chain (s, { 0, 1, 0, 1, 2, 2, 0, 3, 0, 1, 0, 1, 2, 2, 1, 3 });
        // The last value equals the first, so a repeat of the lane would join without a jump.
        s.lanes.push_back (lane (1, crash, "oscDecay", 4, 0, { { 0, 0.45 }, { 0.5, 0.55 }, { 1, 0.45 } }));
        s.lanes.push_back (lane (2, snare2, "masterVol", 1, 0, { { 0, 0.4 }, { 0.5, 0.6 }, { 1, 0.4 } }));
        list.push_back (s);
    }
    {
        Sequence s; s.name = "Is it Hardstyle"; s.bpm = 150; setLoop (s, 16);
        auto& a = s.patterns[0];
        setRow (a, kick,      "X...X...X...X...");
        // The low tom doubles the kick on steps 0, 4, 8 and 12, and the two rows also match in the
        // other patterns. Change them together or the layers come apart.
        setRow (a, tomLow,    "x...x...x...x...");
        setRow (a, clap,      "....X.......X...");
        setRow (a, hatClosed, "..x...x...x...x.");
        setRow (a, hatOpen,   "..o...o...o...o.");
        setRow (a, crash,     "X...............");
        auto& b = s.patterns[1]; b = a;
        setRow (b, crash,     "................");
        setRow (b, snare,     "..............g.");
        auto& c = s.patterns[2]; c = b;
        setRow (c, kick,      "................");
        setRow (c, tomLow,    "................");
        setRow (c, tomHigh,   "X...............");
        // With kick and low tom silenced, this roll builds from eighths to sixteenths at step 8
        // and to accents at step 12. It replaces the single ghost note copied from b, while claps
        // and hats carry on.
        setRow (c, snare,     "x.x.x.x.xxxxXXXX");
        auto& d = s.patterns[3]; d = b;
        setRow (d, kick,      "X...X...X...XXXX");
        setRow (d, tomLow,    "x...x...x...xxxx");
        chain (s, { 0, 1, 1, 3, 0, 1, 1, 3, 2, 2, 2, 2, 0, 1, 1, 3 });
        s.lanes.push_back (lane (1, kick, "distDrive", 4, 0, { { 0, 0.5 }, { 0.75, 0.56 }, { 1, 0.62 } }));
        s.lanes.push_back (lane (2, kick, "oscPitch", 1, 3, { { 0, 0.5 }, { 1, 0.46 } }));
        list.push_back (s);
    }
    {
        // Two-step drum and bass: thirty-two sixteenths over two bars.
        Sequence s; s.name = "Jump Up"; s.bpm = 174; setLoop (s, 32);
        auto& a = s.patterns[0];
        // Each text in this block needs 32 characters. Sixteen steps make one bar, so step 20 is
        // the second beat of bar two.
        setRow (a, kick,      "X.........X.........X.x.........");
        setRow (a, snare,     "....X.......X.......X.......X...");
        setRow (a, snare2,    ".......g..g............g..g.....");
        setRow (a, hatClosed, "..x...x...x...x...x...x...x...x.");
        setRow (a, hatPedal,  "o.......o.......o.......o.......");
        setRow (a, crash,     "X...............................");
        auto& b = s.patterns[1]; b = a;
        setRow (b, crash,     "................................");
        setRow (b, hatOpen,   "..............x...............x.");
        // Taken from b so the crash stays out. The kick drops its hit on step 22, and the low tom
        // supports the ones on 0 and 20.
        auto& c = s.patterns[2]; c = b;
        setRow (c, kick,      "X.........X.........X...........");
        setRow (c, tomLow,    "X...................X...........");
        auto& d = s.patterns[3]; d = b;
        setRow (d, snare,     "....X.......X.......X.g.X.g.XxXX");
        chain (s, { 0, 1, 1, 3, 1, 1, 1, 3, 2, 2, 2, 3, 0, 1, 1, 3 });
        s.lanes.push_back (lane (1, hatClosed, "pan", 2, 2, { { 0, 0.3 }, { 1, 0.7 } }));
        // The value holds at 0.5 until 0.9 and moves only in the last tenth, up to 0.58.
        s.lanes.push_back (lane (2, snare, "pitchEnvAmount", 2, 0, { { 0, 0.5 }, { 0.9, 0.5 }, { 1, 0.58 } }));
        list.push_back (s);
    }
    {
        Sequence s; s.name = "Ride Straight"; s.bpm = 124; setLoop (s, 16); s.secondTextForm = true;
        auto& a = s.patterns[0];
        // The open hat row keeps time in this sequence, and pattern c thickens it to sixteenths
        // with an accent on each beat.
        setRow (a, hatOpen,   "X.x.X.x.X.x.X.x.");
        setRow (a, kick,      "X.......X.X.....");
        setRow (a, snare,     "....X.......X...");
        setRow (a, hatPedal,  "....x.......x...");
        auto& b = s.patterns[1]; b = a;
        setRow (b, kick,      "X.....X.X.......");
        setRow (b, snare2,    "..........g.....");
        auto& c = s.patterns[2]; c = a;
        setRow (c, hatOpen,   "XxxxXxxxXxxxXxxx");
        auto& d = s.patterns[3]; d = a;
        setRow (d, snare,     "....X.......XxXX");
        setRow (d, crash,     "X...............");
        chain (s, { 0, 1, 0, 3, 0, 1, 0, 3, 2, 2, 2, 3, 0, 1, 0, 3 });
        list.push_back (s);
    }
    {
        // Played loose: every row drifts in time and dynamics.
        Sequence s; s.name = "Sloppy Groove"; s.bpm = 92; setLoop (s, 16);
        auto& a = s.patterns[0];
        setRow (a, kick,      "X......x..X.....");
        setRow (a, snare,     "....X.......X...");
        setRow (a, snare2,    "..g....g.g.....g");
        setRow (a, hatClosed, "xoxoxoxoxoxoxoxo");
        setRow (a, hatOpen,   "......o.........");
        auto& b = s.patterns[1]; b = a;
        setRow (b, kick,      "X......x..X..x..");
        // The backbeat on steps 4 and 12 moves from snare to rim, so the copied snare row has to
        // be cleared as well.
        auto& c = s.patterns[2]; c = a;
        setRow (c, rim,       "....x.......x...");
        setRow (c, snare,     "................");
        auto& d = s.patterns[3]; d = b;
        setRow (d, tomMid,    "............x...");
        setRow (d, tomLow,    "..............xx");
        for (int r = 0; r < 12; ++r)
        {
            // In this pattern the kick gets the smaller timing amount, 8 against 18, and the
            // closed hat the larger velocity amount, 30 against 18.
            s.patterns[0].rows[(size_t) r].humanizeTiming = r == kick ? 8 : 18;
            s.patterns[0].rows[(size_t) r].humanizeVelocity = r == hatClosed ? 30 : 18;
        }
        chain (s, { 0, 1, 0, 1, 0, 1, 0, 3, 2, 2, 0, 1, 0, 1, 0, 3 });
        list.push_back (s);
    }
    return list;
}

// The third string repeats a sequence name from buildSequences exactly, so renaming a sequence
// means changing it here too. Nothing in this function checks the match. "Groovy Rider" in the
// first entry belongs to the second string; the sequence named there is "80's Theme".
std::vector<Setup> buildSetups()
{
    return {
        { "80's Rider", "Originals/Groovy Rider", "80's Theme" },
        { "Blacktop Sloppy Groove", "Acoustic/Blacktop", "Sloppy Groove" },
        { "Electro Groove", "Originals/Electro Boogie", "Electro Boogie" },
    };
}

} // namespace FactoryContent
