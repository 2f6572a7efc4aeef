#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_state_chunk: state chunks as the processor writes them, and the
catalogue of hostile chunks it must survive. Run it from anywhere; it replaces the files in
seeds/state_chunk next to this script, and puts the seeds larger than the routine runs' input
limit (MAX_LEN, the -max_len of fuzz_state_chunk.options) in seeds/state_chunk_large, which has
a run of its own: libFuzzer would otherwise size every input after the largest seed and run
many times slower. The one hostile case left out is the chunk over 1 MiB, which the unit tests
cover. Inputs that a fuzz run once stopped on are kept as they were found, named "found_*", and
are never replaced."""

import pathlib
import struct

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
MAGIC = 0x21324356
LISTENED = ["inputGain", "toneTilt", "outputGain", "tubeMix", "tapeMix", "clipMode", "trafoOn",
            "globalMix", "outLowCutFreq", "outHighCutFreq", "tonePost"]
DEFAULTS = {"inputGain": "0.0", "outputGain": "0.0", "trafoOn": "1.0", "outLowCutFreq": "0.0",
            "outHighCutFreq": "20001.0", "globalMix": "100.0", "clipMode": "1.0", "tonePost": "0.0",
            "toneTilt": "50.0", "tubeMix": "0.0", "tapeMix": "0.0"}
MAX_LEN = 16384
BASELINE = ",".join(["0.500000000", "0.500000000", "0.500000000", "0.000000000", "0.000000000",
                     "0.500000000", "1.000000000", "1.000000000", "0.000000000", "1.000000000",
                     "0.000000000"])


def base64(data: bytes) -> str:
    """juce::MemoryBlock::toBase64Encoding: the byte count, '.', six bits per character, low first."""
    bits = len(data) * 8
    chars = []
    for i in range((bits + 5) // 6):
        value = 0
        for b in range(6):
            bit = i * 6 + b
            if bit < bits and (data[bit >> 3] >> (bit & 7)) & 1:
                value |= 1 << b
        chars.append(ALPHABET[value])
    return f"{len(data)}." + "".join(chars)


def binary_xml(text: str) -> bytes:
    """juce::AudioProcessor::copyXmlToBinary: magic, text length, UTF-8 text, a terminating zero."""
    body = text.encode("utf-8")
    return struct.pack("<II", MAGIC, len(body)) + body + b"\0"


def slot(values=None, marker=True, extra_root="", extra_children=""):
    params = dict(DEFAULTS)
    params.update(values or {})
    root_attributes = ' filterOffSentinelsVersion="1"' if marker else ""
    children = "".join(f'<PARAM id="{k}" value="{v}"/>' for k, v in params.items())
    return (f'<?xml version="1.0" encoding="UTF-8"?> <VYNParamsV3_RESET{root_attributes}{extra_root}>'
            f"{children}{extra_children}</VYNParamsV3_RESET>")


def slot_text(document: str) -> str:
    return base64(binary_xml(document))


def ui(**overrides):
    attributes = {"presetAPath": "Factory/Default", "presetBPath": "Factory/Default",
                  "presetA": "Factory/Default", "presetB": "Factory/Default", "dirtyA": "0",
                  "dirtyB": "0", "hasBaselineA": "1", "hasBaselineB": "1", "baselineA01": BASELINE,
                  "baselineB01": BASELINE}
    for key, value in overrides.items():
        if value is None:
            attributes.pop(key, None)
        else:
            attributes[key] = value
    return "<UI " + " ".join(f'{k}="{v}"' for k, v in attributes.items()) + "/>"


def chunk(state_a=None, state_b=None, ui_element=None, root=None, header=""):
    root_attributes = {"isStateA": "1", "uiShortcutsEnabled": "1", "globalBypassOn": "0",
                       "pluginVersion": "1.5.4"}
    root_attributes.update(root or {})
    attributes = " ".join(f'{k}="{v}"' for k, v in root_attributes.items() if v is not None)
    a = slot_text(slot()) if state_a is None else state_a
    b = slot_text(slot({"tubeMix": "70.0", "inputGain": "-6.0"})) if state_b is None else state_b
    u = ui() if ui_element is None else ui_element
    return (f'{header}<?xml version="1.0" encoding="UTF-8"?> <VYNStateV3_RESET {attributes}>'
            f"<STATE_A>{a}</STATE_A><STATE_B>{b}</STATE_B>{u}</VYNStateV3_RESET>")


def seeds():
    yield "normal", chunk()
    yield "b_active_bypassed", chunk(root={"isStateA": "0", "globalBypassOn": "1"})
    yield "dirty_slots", chunk(ui_element=ui(dirtyA="1", dirtyB="1", presetBPath="User/Mine"))
    yield "only_b_usable", chunk(state_a="12.not a block")
    yield "empty_slot_b", chunk(state_b="0.")
    yield "no_ui", chunk(ui_element="")
    yield "no_baseline_but_dirty", chunk(ui_element=ui(hasBaselineA="0", dirtyA="1"))
    yield "baseline_ten_entries", chunk(ui_element=ui(baselineA01=BASELINE.rsplit(",", 1)[0]))
    yield "baseline_leading_space", chunk(ui_element=ui(baselineA01=" " + BASELINE))
    yield "baseline_nan", chunk(ui_element=ui(baselineA01=BASELINE.replace("0.000000000", "nan", 1)))
    yield "baseline_overflow", chunk(ui_element=ui(baselineB01=BASELINE.replace("0.000000000", "1e999", 1)))
    yield "baseline_out_of_range", chunk(ui_element=ui(baselineA01=BASELINE.replace("0.500000000", "-3", 1)
                                                       .replace("1.000000000", "7.5", 1)))
    yield "preset_name_only", chunk(ui_element=ui(presetAPath=None, presetA="User/Old"))
    yield "preset_id_long", chunk(ui_element=ui(presetAPath="User/" + "n" * 600))
    yield "preset_id_control", chunk(ui_element=ui(presetBPath="User/a&#10;b&#1;"))
    yield "legacy_cutoffs", chunk(state_a=slot_text(slot({"outLowCutFreq": "10", "outHighCutFreq": "20000"},
                                                         marker=False)))
    yield "values_out_of_range", chunk(state_a=slot_text(slot({"inputGain": "40", "tubeMix": "-3",
                                                               "outHighCutFreq": "8000.4"})))
    yield "partial_slot", chunk(state_a=slot_text('<VYNParamsV3_RESET><PARAM id="tubeMix" value="12"/>'
                                                  '<PARAM id="bypassOn" value="1"/></VYNParamsV3_RESET>'))
    yield "shortcuts_off", chunk(root={"uiShortcutsEnabled": "0"})
    yield "shortcuts_overflow", chunk(root={"uiShortcutsEnabled": "99999999999999999999999"})
    yield "shortcuts_negative_overflow", chunk(root={"uiShortcutsEnabled": " -99999999999999999999"})
    yield "count_minus_one", chunk(state_a="-1.", state_b="-1.")
    yield "count_2_pow_32_minus_1", chunk(state_a="4294967295.", state_b="4294967295.")
    yield "count_two_billion", chunk(state_a="2000000000.AAAA", state_b="2000000000.")
    yield "count_without_data", chunk(state_a="100.", state_b="100.")
    yield "count_above_data", chunk(state_a="50." + base64(bytes(20)).split(".", 1)[1])
    yield "base64_attribute_count", chunk(state_a=slot_text(slot(extra_root=' base64:pad="4294967295."')))
    yield "chunk_doctype", chunk(header='<!DOCTYPE VYNStateV3_RESET [<!ENTITY e "x">]>')
    yield "chunk_entity_expansion", ('<!DOCTYPE r [<!ENTITY a "aaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;">]>'
                                     '<VYNStateV3_RESET isStateA="&b;"/>')
    yield "chunk_too_deep", chunk().replace("</STATE_A>", "<x><y><z/></y></x></STATE_A>")
    yield "chunk_empty_element_too_deep", chunk().replace("</STATE_A>", "<x/></STATE_A>")
    yield "chunk_processing_instruction", chunk().replace("<UI ", "<?pi x?>text<UI ")
    yield "slot_processing_instruction", chunk(state_a=slot_text(slot(extra_children="<?pi x?>text")))
    yield "slot_doctype", chunk(state_a=slot_text('<!DOCTYPE VYNParamsV3_RESET SYSTEM "file:///etc/passwd">'
                                                  + slot().split("?>", 1)[1]))
    yield "slot_too_deep", chunk(state_a=slot_text(slot(extra_children="<PARAM><a><b/></a></PARAM>")))
    yield "slot_other_root", chunk(state_a=slot_text("<SomethingElse/>"))
    yield "bare_parameter_tree", slot()
    # Slots that grow when the reader writes them again: JUCE escapes '"' as "&quot;" and a line
    # feed as "&#10;". The first one grows past what the reader takes back; it and the line-feed
    # one are large seeds, the others small starting points.
    yield "inflating_root_attribute", chunk(state_b=slot_text(slot(extra_root=" junk='" + '"' * 140000 + "'")))
    yield "junk_root_attribute", chunk(state_a=slot_text(slot(extra_root=" junk='" + '"' * 200 + "'")))
    yield "junk_marker", chunk(state_a=slot_text(slot(marker=False, extra_root=" filterOffSentinelsVersion='\"2'")))
    yield "junk_param_attribute", chunk(state_a=slot_text('<VYNParamsV3_RESET filterOffSentinelsVersion="1">'
                                                          '<PARAM id="tubeMix" value="12" note="&quot;&quot;"/>'
                                                          '</VYNParamsV3_RESET>'))
    yield "lowercase_param_line_feeds", chunk(state_a=slot_text(slot(extra_children='<param id="tubeMix" value="'
                                                                     + "\n" * 14000 + '0"/>')))
    yield "tone_post_other_letter_case", chunk(state_a=slot_text(slot(extra_children='<PARaM id="tonePost" value="0.0"/>')))
    yield "lowercase_root", chunk().replace("VYNStateV3_RESET", "vynstatev3_reset")


def main():
    folder = pathlib.Path(__file__).resolve().parent / "seeds" / "state_chunk"
    large = folder.parent / "state_chunk_large"
    for each in (folder, large):
        each.mkdir(parents=True, exist_ok=True)
        for old in each.glob("*.bin"):
            if not old.name.startswith("found_"):
                old.unlink()
    for name, text in seeds():
        data = binary_xml(text)
        (large if len(data) > MAX_LEN else folder).joinpath(f"{name}.bin").write_bytes(data)
    data = binary_xml(chunk())
    (folder / "truncated.bin").write_bytes(data[: len(data) // 2])


if __name__ == "__main__":
    main()
