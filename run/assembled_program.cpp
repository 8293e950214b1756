#include "run/assembled_program.h"

#include <filesystem>

#include "run/program_loader.h"

bool IsAssemblySourceName(const std::string& path) {
    const std::string extension = LowerCaseExtension(path);
    return extension == ".asm" || extension == ".a11";
}

std::shared_ptr<const DebugInfo> DebugInfoOfAssembly(const AsmResult& result) {
    DebugTables tables;
    for (const AsmSymbol& symbol : result.symbols) {
        DebugTables::Name name;
        name.symbol = {symbol.name, symbol.value, symbol.kind != AsmSymbolKind::Label};
        if (!name.symbol.absolute) {
            // The run the label lies in, or ends: a label after the last
            // byte of a block still names that block's end.
            name.symbol.absolute = true;
            for (const AsmBlock& block : result.blocks) {
                if (symbol.value >= block.begin && symbol.value <= block.end) {
                    name.sectionEnd = block.end;
                    name.symbol.absolute = false;
                    break;
                }
            }
        }
        tables.names.push_back(std::move(name));
    }
    for (const AsmLineAddress& line : result.lines) {
        tables.lines.push_back({line.address, uint32_t(line.address) + line.size, {line.file, line.line}});
    }
    for (const AsmSourceFile& file : result.files) {
        tables.files.push_back({file.name, file.name, true, file.lines});
    }
    return std::make_shared<const DebugInfo>(DebugInfo::FromTables(std::move(tables)));
}

AsmResult AssembleProgramText(const std::string& path, std::span<const uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return Assemble(path, text);
}

std::string SourceFileHint(const std::string& path, std::span<const uint8_t> bytes) {
    const std::string extension = LowerCaseExtension(path);
    if (extension != ".s") return {};
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string renamed = std::filesystem::path(path).replace_extension(".asm").filename().string();
    if (LooksLikeMotorolaSyntax(text)) {
        return "this looks like Motorola-syntax source, which is assembled when the file is named " + renamed +
               " (a .s file is GNU syntax)";
    }
    return "GNU-syntax source is assembled and linked with m68hc11-as and m68hc11-ld first; load the ELF or "
           "S-record file they make";
}
