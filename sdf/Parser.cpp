/*
 * Reads PDF tokens from a byte range and builds objects on an operand stack. NextToken splits the
 * bytes between m_cur and m_end into delimiters and regular words, and GetObj acts on each one.
 * Every [ or << opens a Frame that records the stack height, and CloseArray or CloseDict later
 * turns the items above that height into one container, pushed back as a single item. Numbers stay
 * unboxed and names wait in the m_names arena until Box makes objects of them. In salvage mode,
 * stray or unbalanced tokens are mended and reported as finding 11 instead of thrown.
 */
#include "sdf/Parser.h"

#include <cmath>
#include <cstring>

#include "common/Exception.h"
#include "common/Limits.h"
#include "filters/FilterReader.h"
#include "filters/MemoryFilter.h"
#include "sdf/CharClass.h"
#include "sdf/Objects.h"
#include "sdf/ParseException.h"
#include "sdf/SDFDocImpl.h"

namespace qvx::SDF {

using namespace CharClass;

// Hooks count as converting only at levels 1 to 11 with the convert flag set. Part 2 or 3 gets
// both name rewrites, part 1 only shortening, and part 4 or later only UTF-8 reading. Without a
// doc, the level stays 0 and every hook is off.
Parser::Parser(Common::ByteView data, SDFDocImpl* doc)
    : mp_doc(doc), m_begin(data.data()), m_cur(data.data()), m_end(data.data() + data.size()), m_full_end(m_end)
{
    if (doc) {
        m_level = doc->HookLevel();
        m_part = CheckState::PartOf(m_level);
        const bool converting = m_level >= 1 && m_level <= 11 && doc->GetCheckState().convert;
        m_utf8_names = converting && m_part >= 2;
        m_fit_names = converting && m_part <= 3;
    }
}

// A memory input filter is viewed in place from its current position, so Tell() counts from there.
// Any other filter is read to its end into owned, and the returned view points into owned, which
// must outlive the parser.
static Common::ByteView ViewOf(Filters::Filter& in, Common::Bytes& owned)
{
    if (auto* mem = dynamic_cast<Filters::MemoryFilter*>(&in); mem && mem->IsInputFilter()) {
        Common::ByteView all = mem->Data();
        return all.subspan(static_cast<std::size_t>(mem->Tell()));
    }
    Filters::FilterReader r(in);
    owned = r.ReadAll();
    return owned;
}

// Delegates with an empty view to set the doc hooks first; m_owned is filled only afterwards, by
// ViewOf.
Parser::Parser(Filters::Filter& in, SDFDocImpl* doc) : Parser(Common::ByteView{}, doc)
{
    Common::ByteView v = ViewOf(in, m_owned);
    m_begin = m_cur = v.data();
    m_end = m_full_end = v.data() + v.size();
}

Parser::~Parser() = default;

// Clamps to the current limit, not the full data: a position past m_end puts the cursor at m_end.
void Parser::Seek(std::uint64_t pos)
{
    auto size = static_cast<std::uint64_t>(m_end - m_begin);
    m_cur = m_begin + (pos < size ? pos : size);
}

// The limit never extends past the full data, and a cursor beyond the new end is pulled back to
// it.
void Parser::SetLimit(std::uint64_t end)
{
    auto full = static_cast<std::uint64_t>(m_full_end - m_begin);
    m_end = m_begin + (end < full ? end : full);
    if (m_cur > m_end) m_cur = m_end;
}

// Any byte before the end of line is skipped with it: "stream \r\n" consumes the space, CR and LF.
// At the end of the data the loop simply stops.
void Parser::SkipStreamEOL()
{
    for (int c; (c = GetByte()) >= 0;) {
        if (c == '\n' || c == 0) break;
        if (c == '\r') {
            if (PeekByte() == '\n') GetByte();
            break;
        }
    }
}

// The check against m_begin keeps the read of the byte before the token inside the data.
bool Parser::TokenAfterEOL() const { return mp_tok_start && mp_tok_start > m_begin && IsEOL(mp_tok_start[-1]); }

// With m_cur_num 0, the finding is recorded against no object.
void Parser::Report(std::int32_t code)
{
    if (mp_doc) mp_doc->GetCheckState().ReportAt(m_level, code, m_cur_num);
}

// Whitespace and comments are skipped together, and a comment runs up to its end of line. A
// delimiter is always a one-byte token, so << arrives as two '<' tokens that GetObj pairs through
// PeekByte. A regular token runs to the first byte whose class has kEnds.
Parser::TokenKind Parser::NextToken()
{
    const Byte* p = m_cur;
    const Byte* e = m_end;
    for (;;) {
        while (p < e && (kTable[*p] & kWhite)) ++p;
        if (p < e && *p == '%') {
            while (p < e && !IsEOL(*p)) ++p;
            continue;
        }
        break;
    }
    mp_tok_start = p;
    // At the end of the data, Token() is left empty, which tells callers the data ran out rather
    // than a keyword stopped the read.
    if (p == e) {
        m_cur = p;
        m_tok = {};
        return e_eof;
    }
    if (kTable[*p] & kDelim) {
        m_cur = p + 1;
        m_tok = {reinterpret_cast<const char*>(p), 1};
        return e_delim;
    }
    const Byte* q = p + 1;
    // Eight bytes at a time while none of them ends the token.
    while (e - q >= 8 && !((kTable[q[0]] | kTable[q[1]] | kTable[q[2]] | kTable[q[3]] | kTable[q[4]] |
                            kTable[q[5]] | kTable[q[6]] | kTable[q[7]]) & kEnds))
        q += 8;
    while (q < e && !(kTable[*q] & kEnds)) ++q;
    m_cur = q;
    m_tok = {reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p)};
    return e_regular;
}

bool Parser::GetObj()
{
    // depth is the number of frames open on entry. Only containers opened by this call are closed
    // here, and the call returns once the frame count drops back to depth.
    const std::size_t depth = m_frames.size();
    for (;;) {
        TokenKind kind = NextToken();
        // Data ending inside an open container still yields an object: everything opened so far is
        // closed, and the repair is reported.
        if (kind == e_eof) {
            if (m_frames.size() > depth) {
                CloseEarly(depth);
                return true;
            }
            return false;
        }
        char c = m_tok[0];
        if (kind == e_delim) {
            switch (c) {
            case '(': ReadLiteralString(); break;
            case ')':
                // Outside salvage an unmatched ) throws; in salvage it is dropped.
                if (!m_salvage) QVX_THROW("matched )", "')' is not matched");
                Mended();
                break;
            case '<':
                // A lone < starts a hex string; when salvage decides it was a damaged <<, a
                // dictionary is opened instead.
                if (PeekByte() == '<') {
                    ++m_cur;
                    OpenFrame(true);
                } else if (!ReadHexString()) {
                    OpenFrame(true);
                }
                break;
            case '>':
                // For "<< /A [1 2 >>", the open array [1 2] is closed first, then the dictionary.
                if (PeekByte() == '>' && CloseArraysInDict(depth)) {
                    ++m_cur;
                    CloseDict();
                    break;
                }
                if (!m_salvage) QVX_THROW_PARSE("PeekByte() == '>' && CloseArraysInDict(depth)", "'<<' is not matched");
                // A lone > or a >> with no dictionary open is a damaged byte: closing on it
                // would cut off the entries after it.
                if (PeekByte() == '>') ++m_cur;
                Mended();
                break;
            case '[': OpenFrame(false); break;
            case '/': ReadName(); break;
            case ']':
                // A ] closes only an array. Otherwise it falls through: with a container open, the
                // cursor rewinds so the next call meets it again at top level and returns false
                // there.
                if (m_frames.size() > depth && !m_frames.back().dict) {
                    CloseArray();
                    break;
                }
                [[fallthrough]];
            default:  // a stray ] or a brace: taken as a keyword
                if (m_frames.size() > depth) {
                    m_cur = mp_tok_start;
                    CloseEarly(depth);
                    return true;
                }
                return false;
            }
        } else if (c == '+' || c == '-' || c == '.' || IsDigit(c)) {
            ReadNumber();
        } else if (m_tok == "true" || m_tok == "false") {
            PushObj(ObjSlot(Bool::Create(m_tok == "true")));
        } else if (m_tok == "null") {
            PushObj(ObjSlot(MakeNull()));
        } else if (!HandleKeyword(m_tok)) {
            // At top level an unknown word ends the read, and Token() keeps it for the caller.
            if (m_frames.size() == depth) return false;
            if (ClosesOpenObjects(m_tok)) {
                m_cur = mp_tok_start;  // read again by the next call
                CloseEarly(depth);
                return true;
            }
            // A stray word inside a dictionary or array (a name with a space in it, a lost
            // slash): the entries after it stay. In a key's place it is dropped, in a
            // value's place it reads as null.
            Mended();
            const Frame& f = m_frames.back();
            // An odd count above the dictionary's start means a key is waiting, so the stray word
            // becomes its null value. With an even count it stands in a key's place and is
            // dropped. For "<< /A foo >>", /A gets null.
            if (!f.dict || (m_stack.size() - f.start) % 2 == 1) PushObj(ObjSlot(MakeNull()));
        }
        // An item at the same depth as on entry is a complete object.
        if (m_frames.size() == depth) return true;
    }
}

void Parser::OpenFrame(bool dict)
{
    // Throws when a push would reach the limit, so at most kMaxObjectNesting - 1 containers are
    // open at once.
    if (m_frames.size() + 1 >= static_cast<std::size_t>(Common::Limits::kMaxObjectNesting))
        QVX_THROW("m_level < gl_max_levels", "Exceeds maximum nesting level");
    m_frames.push_back({dict, m_stack.size()});
}

void Parser::CloseArray()
{
    std::size_t start = m_frames.back().start;
    m_frames.pop_back();
    std::size_t n = m_stack.size() - start;
    // More than 8191 elements is a finding, but the array is still built.
    if (m_level >= 1 && n > 8191) Report(e_PDFA1121);
    auto a = Array::Create();
    a->Reserve(n);
    // Each item is moved out by Box, and the resize below then drops the emptied slots.
    for (std::size_t i = start; i < m_stack.size(); ++i) a->Append(Box(m_stack[i]));
    m_stack.resize(start);
    PushObj(ObjSlot(std::move(a)));
}

void Parser::CloseDict()
{
    std::size_t start = m_frames.back().start;
    m_frames.pop_back();
    std::vector<DictEntry> entries;
    // Without salvage, a non-name key throws; with it, such a dictionary is paired leniently.
    if (m_salvage && HasBadKey(start)) {
        PairSalvaged(start, entries);
    } else {
        std::size_t n = m_stack.size() - start;
        // An odd item count drops the last item: "<< /A 1 /B >>" keeps only /A.
        if (n % 2 != 0) {
            Mended();
            m_stack.pop_back();
            --n;
        }
        if (m_level >= 1 && n / 2 > 4095) Report(e_PDFA1122);
        entries.reserve(n / 2);
        for (std::size_t i = start; i < m_stack.size(); i += 2) {
            Item& k = m_stack[i];
            if (k.kind != Item::e_name) QVX_THROW_PARSE("k.kind == Item::e_name", "Bad key");
            // The key's name is moved out of the arena, so each arena entry is used at most once.
            entries.push_back({std::move(m_names[k.name]), Box(m_stack[i + 1])});
        }
    }
    m_stack.resize(start);
    auto d = Dict::Create();
    d->Assign(std::move(entries));
    PushObj(ObjSlot(std::move(d)));
}

bool Parser::HasBadKey(std::size_t start) const
{
    // The odd last item is dropped before pairing: it is never a key.
    const std::size_t end = start + (m_stack.size() - start) / 2 * 2;
    // Checks only the even positions: for /A 1 2 /B 3 the items are (/A,1),(2,/B), and 2 in a
    // key's place is bad.
    for (std::size_t i = start; i < end; i += 2)
        if (m_stack[i].kind != Item::e_name) return true;
    return false;
}

void Parser::PairSalvaged(std::size_t start, std::vector<DictEntry>& entries)
{
    Mended();
    // For /A 1 2 /B 3 this gives A:1 and B:3, with 2 skipped. A name that is the last item has no
    // value and is dropped.
    for (std::size_t i = start; i < m_stack.size();) {
        if (m_stack[i].kind == Item::e_name && i + 1 < m_stack.size()) {
            entries.push_back({std::move(m_names[m_stack[i].name]), Box(m_stack[i + 1])});
            i += 2;
        } else {
            ++i;
        }
    }
}

void Parser::Mended()
{
    // The repair itself happens whether or not the finding is recorded.
    if (m_level >= 1) Report(e_PDFA11);
}

// Salvage is on only with a document whose check state is converting.
void Parser::SalvageInConversion() { m_salvage = mp_doc && mp_doc->GetCheckState().convert; }

bool Parser::CloseArraysInDict(std::size_t depth)
{
    std::size_t i = m_frames.size();
    while (i > depth && !m_frames[i - 1].dict) --i;
    if (i == depth) return false;
    // Arrays left open inside the dictionary are closed as a repair before the dictionary closes.
    if (i < m_frames.size()) {
        Mended();
        while (m_frames.size() > i) CloseArray();
    }
    return true;
}

void Parser::CloseEarly(std::size_t depth)
{
    Mended();
    while (m_frames.size() > depth) {
        // Closes innermost first, so each container becomes an item of the one around it.
        if (m_frames.back().dict) CloseDict();
        else CloseArray();
    }
}

ObjSlot Parser::Box(Item& it)
{
    switch (it.kind) {
    case Item::e_number: return ObjSlot(Number::Create(it.number));
    // Moves the name out of the arena; boxing the same item twice would give an empty name.
    case Item::e_name: return ObjSlot(std::make_unique<Name>(std::move(m_names[it.name])));
    case Item::e_obj: break;
    }
    // An e_obj item gives up its object, leaving the slot empty.
    return std::move(it.obj);
}

void Parser::PushObj(ObjSlot obj)
{
    Item& it = m_stack.emplace_back();
    it.kind = Item::e_obj;
    it.obj = std::move(obj);
}

void Parser::PushNumberItem(double value)
{
    Item& it = m_stack.emplace_back();
    it.kind = Item::e_number;
    it.number = value;
}

// The base parser ignores real and text and pushes only the value.
void Parser::PushNumber(double value, bool, std::string_view) { PushNumberItem(value); }

std::unique_ptr<Obj> Parser::MakeNull() { return Null::Create(); }

void Parser::OnString(Common::Bytes&) {}

void Parser::ClearStack()
{
    // Clearing the arena restarts name indices, so no named item may survive this.
    m_stack.clear();
    m_frames.clear();
    m_names.clear();
}

bool Parser::IsNumberAt(std::size_t i) const
{
    // at() throws std::out_of_range for an index past the stack.
    const Item& it = m_stack.at(i);
    // IsIndirect first: the type of an indirect object would load it, through this parser.
    return it.kind == Item::e_number || (it.kind == Item::e_obj && it.obj && !it.obj->IsIndirect() &&
                                          it.obj->GetType() == Obj::e_number);
}

double Parser::NumberAt(std::size_t i) const
{
    const Item& it = m_stack.at(i);
    // Only valid after IsNumberAt(i) is true: an e_obj item is read directly as a number object.
    return it.kind == Item::e_number ? it.number : it.obj->GetNumber();
}

bool Parser::IsDictAt(std::size_t i) const
{
    const Item& it = m_stack.at(i);
    return it.kind == Item::e_obj && it.obj && !it.obj->IsIndirect() && it.obj->GetType() == Obj::e_dict;
}

std::unique_ptr<Obj> Parser::TakeAt(std::size_t i)
{
    // The item is boxed and moved out, so the stack slot stays behind, empty.
    ObjSlot s = Box(m_stack.at(i));
    // A bare reference cannot be an object's value of its own: it reads as null.
    if (s && s->IsDocumentOwned()) return MakeNull();
    return s.Release();
}

std::optional<std::uint32_t> Parser::NonNegativeInt(double v)
{
    // NaN fails both comparisons and gives nullopt. -0.4 rounds to -0.0, which passes r >= 0 and
    // gives 0.
    double r = std::nearbyint(v);
    if (!(r >= 0 && r <= 2147483647.0)) return std::nullopt;
    return static_cast<std::uint32_t>(r);
}

std::uint32_t Parser::ToNonNegativeInt(double v)
{
    std::optional<std::uint32_t> r = NonNegativeInt(v);
    if (!r) QVX_THROW("r >= 0 && r <= 2147483647.0", "Non-negative integer outside allowed range");
    return *r;
}

std::uint32_t Parser::ToPositiveInt(double v)
{
    // 0.4 rounds to 0 and throws; 1.5 rounds to 2.
    double r = std::nearbyint(v);
    if (!(r >= 1 && r <= 2147483647.0)) QVX_THROW("r >= 1 && r <= 2147483647.0", "Positive integer outside allowed range");
    return static_cast<std::uint32_t>(r);
}

std::uint32_t Parser::GetNonNegativeIntAt(std::size_t i) const
{
    if (!IsNumberAt(i)) QVX_THROW("IsNumberAt(i)", "Identifier required to be a non-negative integer was not a number.");
    return ToNonNegativeInt(NumberAt(i));
}

std::uint32_t Parser::GetPositiveIntAt(std::size_t i) const
{
    if (!IsNumberAt(i)) QVX_THROW("IsNumberAt(i)", "Identifier required to be a positive integer was not a number.");
    return ToPositiveInt(NumberAt(i));
}

std::string_view Parser::GetNameAt(std::size_t i) const
{
    const Item& it = m_stack.at(i);
    if (it.kind == Item::e_name) return m_names[it.name].Text();
    if (it.kind == Item::e_obj && it.obj && !it.obj->IsIndirect() && it.obj->GetType() == Obj::e_name)
        return it.obj->GetName();
    QVX_THROW("name object at i", "No name object at given location location");
}

std::uint32_t Parser::PopReference(const char* too_few)
{
    // Operands come only from the innermost open container: in "[12 R]" the items before the [ are
    // out of reach.
    std::size_t floor = m_frames.empty() ? 0 : m_frames.back().start;
    const std::size_t n = m_stack.size();
    auto number = [&](std::size_t i) {
        return i >= floor && i < n && IsNumberAt(i) ? NonNegativeInt(NumberAt(i)) : std::nullopt;
    };
    // Salvage applies only when no usable object number sits two below the top. In "[12 R]" the 12
    // becomes the number, and a non-number on top returns 0 without popping anything.
    if (m_salvage && !(n >= floor + 2 && number(n - 2))) {
        // A reference that lost its generation ("12 R") still names its object; one that
        // lost its number reads as null (0 is never a target).
        Mended();
        const std::optional<std::uint32_t> num = number(n - 1);
        if (!num) return 0;
        m_stack.pop_back();
        return *num;
    }
    if (n < floor + 2) QVX_THROW("m_stack.size() >= floor + 2", too_few);
    // The object number sits two below the top; the generation above it is popped unread.
    std::uint32_t num = GetNonNegativeIntAt(m_stack.size() - 2);
    m_stack.pop_back();
    m_stack.pop_back();
    return num;
}

void Parser::PushTableReference(std::uint32_t num, std::uint32_t limit)
{
    // Numbers above limit throw; num equal to limit is accepted.
    if (num > limit) QVX_THROW("num <= limit", "Bad obj num");
    // Object 0 is the head of the free list (the table keeps the trailer there): never a target.
    if (num == 0) return PushObj(ObjSlot(MakeNull()));
    // A reference to 7 before any section defines 7 creates placeholder entry 7, marked
    // engine-created, and the reference borrows it.
    Indirect* e = mp_doc->GetEntry(num);
    if (!e) {
        e = mp_doc->SetEntry(num, Indirect::e_in_use, Indirect::kPlaceholder, 0);
        e->SetEngineCreated();
    }
    PushObj(ObjSlot::Borrow(e));
}

bool Parser::ClosesOpenObjects(std::string_view keyword) const
{
    return keyword == "endobj" || keyword == "obj" || keyword == "stream" || keyword == "endstream" ||
           keyword == "xref" || keyword == "trailer" || keyword == "startxref";
}

bool Parser::HandleKeyword(std::string_view keyword)
{
    // Every other keyword is left to the caller or a subclass.
    if (keyword != "R") return false;
    std::uint32_t num = PopReference("Reference expects two arguments");
    // Without a doc, or for number 0, no lookup happens and null is pushed.
    Obj* target = mp_doc && num != 0 ? mp_doc->GetObj(num) : nullptr;
    // The table entry is borrowed, not owned, so TakeAt later turns it into null.
    if (target && target->IsIndirect()) PushObj(ObjSlot::Borrow(target));
    else PushObj(ObjSlot(MakeNull()));  // an empty slot of the table
    return true;
}

}  // namespace qvx::SDF
