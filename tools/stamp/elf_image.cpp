/*
 * Copies a 64-bit little-endian ELF image with its debugging sections left out. The bytes up to
 * the end of what the loader maps keep their offsets; kept sections that reach past that point are
 * appended one after another, followed by a new name table and new section headers. Dropping
 * sections shifts the indices of those behind them, so links, symbols and the header's name-table
 * index go through one table from old index to new. A reference that cannot be carried over is
 * refused with ImageError.
 */
#include "elf_image.h"

#include <elf.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace elf {
namespace {

static_assert(std::endian::native == std::endian::little, "the headers are read as the machine lays them out");

// Subtracts instead of adding because offset + size can wrap: offset 16 and size 2^64 - 8 add up
// to 8, but against a total of 100 the size is compared with 84 and refused.
bool Within(uint64_t offset, uint64_t size, uint64_t total) { return offset <= total && size <= total - offset; }

template <typename Header>
Header Read(std::span<const uint8_t> file, uint64_t offset) {
  if (!Within(offset, sizeof(Header), file.size())) throw ImageError("its ELF headers are cut short");
  // Copied out rather than cast in place, since the offset need not be aligned for the header
  // type.
  Header header;
  std::memcpy(&header, file.data() + offset, sizeof header);
  return header;
}

template <typename Header>
void Write(std::vector<uint8_t>& out, uint64_t offset, const Header& header) {
  // Checks no bounds: the caller has already sized `out` or tested the range.
  std::memcpy(out.data() + offset, &header, sizeof header);
}

// The image's section headers and the names they give.
struct Sections {
  std::vector<Elf64_Shdr> headers;
  std::vector<std::string> names;
};

Sections ReadSections(std::span<const uint8_t> file, const Elf64_Ehdr& header) {
  // The index of the name section is used unchecked below, so it must be under e_shnum; a count of
  // 0 fails here as well.
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    throw ImageError("its section headers are of no known layout");
  }
  Sections sections;
  for (uint16_t i = 0; i < header.e_shnum; ++i) {
    sections.headers.push_back(Read<Elf64_Shdr>(file, header.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr)));
  }
  const Elf64_Shdr& strings = sections.headers[header.e_shstrndx];
  if (!Within(strings.sh_offset, strings.sh_size, file.size())) throw ImageError("its section names are cut short");
  const auto names = file.subspan(strings.sh_offset, strings.sh_size);
  for (const Elf64_Shdr& section : sections.headers) {
    if (section.sh_name >= names.size()) throw ImageError("a section's name lies past its section names");
    // A name ends at its zero byte or, lacking one, at the end of the table.
    const auto begin = names.begin() + section.sh_name, end = std::find(begin, names.end(), 0);
    sections.names.emplace_back(begin, end);
  }
  return sections;
}

// The name alone is not enough: a .debug_ section flagged SHF_ALLOC is part of the loaded program
// and stays.
bool IsDebugging(const Sections& sections, size_t index) {
  return sections.names[index].starts_with(".debug_") && !(sections.headers[index].sh_flags & SHF_ALLOC);
}

// A SHT_NOBITS section such as .bss has a size but no bytes in the file, so its range must not be
// held against the file's length.
bool HasData(const Elf64_Shdr& section) { return section.sh_type != SHT_NOBITS && section.sh_type != SHT_NULL; }

// Where the bytes the loader maps end: the headers, the segments and the
// loaded sections.
uint64_t LoadedEnd(std::span<const uint8_t> file, const Elf64_Ehdr& header, const Sections& sections) {
  // With e_phoff 64 and 13 program headers of 56 bytes, the headers end at 64 + 728 = 792.
  uint64_t end = std::max<uint64_t>(sizeof header, header.e_phoff + uint64_t(header.e_phnum) * header.e_phentsize);
  const auto extend = [&](uint64_t offset, uint64_t size) {
    if (!Within(offset, size, file.size())) throw ImageError("its segments lie past the end of the file (cut short?)");
    end = std::max(end, offset + size);
  };
  extend(0, end);
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    const auto segment = Read<Elf64_Phdr>(file, header.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr));
    extend(segment.p_offset, segment.p_filesz);
  }
  for (const Elf64_Shdr& section : sections.headers) {
    if ((section.sh_flags & SHF_ALLOC) && HasData(section)) extend(section.sh_offset, section.sh_size);
  }
  return end;
}

// Old section indices to new ones, 0 for a dropped section.
std::vector<uint16_t> Renumbering(const Sections& sections, const std::vector<bool>& dropped) {
  // If sections 2 and 3 of five are dropped, the result is 0, 1, 0, 0, 2.
  std::vector<uint16_t> index(sections.headers.size());
  uint16_t next = 0;
  for (size_t i = 0; i < index.size(); ++i) index[i] = dropped[i] ? 0 : next++;
  return index;
}

// The new index of a section that is kept.
uint32_t Renumbered(const std::vector<uint16_t>& index, uint32_t old) {
  // A value past the section table names no section here and is passed through unchanged.
  if (old >= index.size()) return old;
  if (old != 0 && index[old] == 0) throw ImageError("a section it keeps refers to one of its debugging sections");
  return index[old];
}

// The end of `out` once padded with zeros to `alignment`.
uint64_t AlignedEnd(std::vector<uint8_t>& out, uint64_t alignment) {
  // The limit of 64 KiB bounds the padding that a damaged header could ask for.
  if (alignment > 0x10000) throw ImageError("a section's alignment is out of place");
  // A size of 100 aligned to 16 becomes 115 / 16 * 16 = 112. Alignments 0 and 1 both mean no
  // padding.
  if (alignment > 1) out.resize((out.size() + alignment - 1) / alignment * alignment);
  return out.size();
}

// The symbols of symbol tables name their sections by index: renumbered in
// the copy. A symbol of a dropped section, or a change inside what the
// loader maps, is refused.
void RenumberSymbols(std::vector<uint8_t>& out, const Sections& sections, const std::vector<bool>& dropped,
                     const std::vector<uint16_t>& index, const std::vector<uint64_t>& offsets) {
  for (size_t s = 0; s < sections.headers.size(); ++s) {
    const Elf64_Shdr& table = sections.headers[s];
    if (dropped[s] || (table.sh_type != SHT_SYMTAB && table.sh_type != SHT_DYNSYM)) continue;
    if (!Within(offsets[s], table.sh_size, out.size())) throw ImageError(sections.names[s] + " is out of place");
    for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, out.data() + offsets[s] + at, sizeof symbol);
      // Undefined symbols and reserved values such as SHN_ABS are not positions in the section
      // table, so they keep their value.
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= SHN_LORESERVE) continue;
      if (symbol.st_shndx < dropped.size() && dropped[symbol.st_shndx]) {
        throw ImageError("a symbol of " + sections.names[s] + " lies in " + sections.names[symbol.st_shndx]);
      }
      const auto renumbered = uint16_t(Renumbered(index, symbol.st_shndx));
      if (renumbered == symbol.st_shndx) continue;
      // A loaded symbol table lies in the bytes that must stay as they were. If two sections
      // before section 30 were dropped, its symbols would need 28 there, so the image is refused.
      if (table.sh_flags & SHF_ALLOC) throw ImageError("its loaded symbols name sections after its debugging ones");
      symbol.st_shndx = renumbered;
      Write(out, offsets[s] + at, symbol);
    }
  }
}

}  // namespace

std::vector<uint8_t> WithoutDebugging(std::span<const uint8_t> file) {
  const auto notElf = ImageError("not a 64-bit little-endian ELF program");
  if (file.size() < SELFMAG || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) throw notElf;
  const auto header = Read<Elf64_Ehdr>(file, 0);
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_phentsize != sizeof(Elf64_Phdr)) {
    throw notElf;
  }
  if (header.e_shoff == 0 && header.e_shnum == 0) return {file.begin(), file.end()};
  const Sections sections = ReadSections(file, header);
  std::vector<bool> dropped(sections.headers.size());
  for (size_t i = 0; i < dropped.size(); ++i) dropped[i] = IsDebugging(sections, i);
  if (std::none_of(dropped.begin(), dropped.end(), [](bool drop) { return drop; })) return {file.begin(), file.end()};

  const uint64_t loadedEnd = LoadedEnd(file, header, sections);
  // Copying this stretch unmoved keeps the file offsets in the program headers valid.
  std::vector<uint8_t> out(file.begin(), file.begin() + ptrdiff_t(loadedEnd));
  const std::vector<uint16_t> index = Renumbering(sections, dropped);
  // The kept section names, each written once, in a table of their own.
  std::string names(1, '\0');
  std::vector<uint64_t> offsets(sections.headers.size());
  std::vector<Elf64_Shdr> kept;
  for (size_t i = 0; i < sections.headers.size(); ++i) {
    const Elf64_Shdr& section = sections.headers[i];
    if (HasData(section) && !Within(section.sh_offset, section.sh_size, file.size())) {
      throw ImageError("its section " + sections.names[i] + " lies past the end of the file (cut short?)");
    }
    // With loadedEnd at 4096, a section at 4000 of 96 bytes is already in the copy; one of 100
    // bytes is not and gets appended whole.
    const bool loaded = !HasData(section) || section.sh_offset + section.sh_size <= loadedEnd;
    if (dropped[i]) {
      // Its bytes are inside the stretch already copied, so leaving out the header would not
      // remove them.
      if (loaded) throw ImageError("its debugging section " + sections.names[i] + " lies among its loaded bytes");
      continue;
    }
    Elf64_Shdr copy = section;
    // The size before the append is the new name's offset: if .text comes first it gets 1, and the
    // next name gets 1 + 5 + 1 = 7.
    copy.sh_name = i == 0 ? 0 : uint32_t(names.size());
    if (i != 0) names += sections.names[i] + '\0';
    copy.sh_link = Renumbered(index, section.sh_link);
    // sh_info is a section index only in these cases. In a symbol table it counts symbols, and
    // renumbering would corrupt it.
    if ((section.sh_flags & SHF_INFO_LINK) || section.sh_type == SHT_REL || section.sh_type == SHT_RELA) {
      copy.sh_info = Renumbered(index, section.sh_info);
    }
    offsets[i] = section.sh_offset;
    // The old name table is not copied, as a new one is written after the loop.
    if (!loaded && i != header.e_shstrndx) {
      copy.sh_offset = offsets[i] = AlignedEnd(out, section.sh_addralign);
      out.insert(out.end(), file.begin() + ptrdiff_t(section.sh_offset),
                 file.begin() + ptrdiff_t(section.sh_offset + section.sh_size));
    }
    kept.push_back(copy);
  }
  // Has to follow the loop, which fills in where each kept table now lies in `out`.
  RenumberSymbols(out, sections, dropped, index, offsets);

  Elf64_Shdr& nameTable = kept[index[header.e_shstrndx]];
  nameTable.sh_offset = AlignedEnd(out, 1);
  nameTable.sh_size = names.size();
  out.insert(out.end(), names.begin(), names.end());
  Elf64_Ehdr copy = header;
  copy.e_shoff = AlignedEnd(out, alignof(Elf64_Shdr));
  copy.e_shnum = uint16_t(kept.size());
  copy.e_shstrndx = index[header.e_shstrndx];
  for (const Elf64_Shdr& section : kept) {
    out.resize(out.size() + sizeof section);
    Write(out, out.size() - sizeof section, section);
  }
  // Written last, over the copied header, once the place and count of the section headers are
  // known.
  Write(out, 0, copy);
  return out;
}

}  // namespace elf
