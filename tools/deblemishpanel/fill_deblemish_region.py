#!/usr/bin/env python3
"""Fills the blemish sub-panel's region (id 11) of the side panel's markup, data/UI/LX_SidePanel.xml:
between "<!-- sub-panel 11 -->" and "<!-- end sub-panel 11 -->" it writes the panel's header (expander
and on/off switch), its body (the automatic removal switch and the opener of the manual spot tool)
and the spot tool itself (caption, five spot sizes, Revert, Reset, Undo, Redo and Done). Run it after
the side panel's own generator (which leaves the region empty); running it again gives the same file.

Run from the repository root:
  python3 tools/sidepanel/make_sidepanel_markup.py && python3 tools/makeuppanels/fill_makeup_regions.py \\
    && python3 tools/deblemishpanel/fill_deblemish_region.py
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "sidepanel"))
import make_sidepanel_markup as sp  # noqa: E402  the look of the side panel's controls

FONT, TEXT, TEXT2 = sp.FONT, sp.TEXT, sp.TEXT2
CONTROL, HOVER, ACCENT = sp.CONTROL, sp.HOVER, sp.ACCENT
SIZES = [(1, 10), (2, 20), (3, 40), (4, 60), (5, 80)]


def toggle(name, attributes, inner, indent):
    """A check box drawn as a button: the control colour, lighter under the pointer, accent while checked."""
    p = " " * indent
    return (f'{p}<CheckBox id="{name}" {attributes}>\n'
            f'{p}  <CheckBox.Template>\n'
            f'{p}    <ControlTemplate>\n'
            f'{p}      <ControlTemplate.Triggers>\n'
            f'{p}        <Trigger Property="IsChecked" Value="true"><Setter TargetName="ground" Property="BkColor" Value="{ACCENT}"/></Trigger>\n'
            f'{p}        <Trigger Property="IsMouseOver" Value="true"><Setter TargetName="edge" Property="BkColor" Value="{HOVER}"/></Trigger>\n'
            f'{p}      </ControlTemplate.Triggers>\n'
            f'{p}      <ContentPresenter id="edge" BkColor="{CONTROL}">\n'
            f'{p}        <ContentPresenter id="ground" BkColor="{CONTROL}" Margin="1,1,1,1"/>\n'
            + "".join(f'{p}        {line}\n' for line in inner) +
            f'{p}      </ContentPresenter>\n'
            f'{p}    </ControlTemplate>\n'
            f'{p}  </CheckBox.Template>\n'
            f'{p}</CheckBox>\n')


def size_box(number, radius, indent):
    """A spot size: a square check box showing a dot whose size grows with the radius."""
    dot = 4 + 3 * number
    return toggle(f"Chk_Spot{number}",
                  f'DockPanel.Dock="Left" Width="40" Height="40" Margin="0,0,6,0" Tips="Spot size {radius}"',
                  [f'<Panel Width="{dot}" Height="{dot}" BkColor="{TEXT}" HorizontalAlignment="Center"'
                   f' VerticalAlignment="Center"/>'], indent)


def button(name, label, indent, width=56, accent=False):
    p = " " * indent
    ground = ACCENT if accent else HOVER
    return (f'{p}<Button id="{name}" DockPanel.Dock="Left" Content="{label}" Width="{width}" Height="24"'
            f' Margin="0,0,4,0"\n'
            f'{p}        VerticalAlignment="Center" {FONT} FontSize="11" Foreground="{TEXT}" BkColor="{ground}"/>\n')


def opener(indent):
    """The check box that opens and closes the spot tool: a button look, accent while open."""
    return toggle("Chk_BLManualOpen", 'DockPanel.Dock="Top" Height="28" Margin="0,4,0,0"',
                  [f'<TextBlock Text="Remove spots by hand" {FONT} FontSize="11" Foreground="{TEXT}"'
                   f' HorizontalAlignment="Center"',
                   '           VerticalAlignment="Center"/>'], indent)


def spot_tool(indent):
    p = " " * indent
    out = f'{p}<DockPanel id="Dpl_ManualSpot" DockPanel.Dock="Top" LastChildFill="false" Margin="0,8,0,0" Visible="false">\n'
    out += (f'{p}  <TextBlock id="Txt_Pen" DockPanel.Dock="Top" Height="20" Text="Click a spot on the photo" {FONT}'
            f' FontSize="11"\n'
            f'{p}             Foreground="{TEXT2}" HorizontalAlignment="Head" VerticalAlignment="Center"/>\n')
    out += f'{p}  <DockPanel id="Dpl_SpotSize" DockPanel.Dock="Top" Height="40" Margin="0,4,0,0" LastChildFill="false">\n'
    for number, radius in SIZES:
        out += size_box(number, radius, indent + 4)
    out += f'{p}  </DockPanel>\n'
    out += f'{p}  <DockPanel DockPanel.Dock="Top" Height="28" Margin="0,8,0,0" LastChildFill="false">\n'
    for name, label in [("Btn_SpotUndo", "Undo"), ("Btn_SpotRedo", "Redo"), ("Btn_SpotReset", "Reset"),
                        ("Btn_SpotRevert", "Revert")]:
        out += button(name, label, indent + 4)
    out += f'{p}  </DockPanel>\n'
    out += f'{p}  <DockPanel DockPanel.Dock="Top" Height="28" Margin="0,4,0,0" LastChildFill="false">\n'
    out += button("Btn_SpotOk", "Done", indent + 4, width=92, accent=True)
    out += f'{p}  </DockPanel>\n'
    out += f'{p}</DockPanel>\n'
    return out


def panel(indent):
    p = " " * indent
    out = f'{p}<DockPanel DockPanel.Dock="Top" LastChildFill="false" Margin="0,0,0,4">\n'
    out += f'{p}  <DockPanel DockPanel.Dock="Top" Height="28" LastChildFill="true">\n'
    out += sp.switch("Chk_BLOnOff", indent + 4, tip="Switch the effect on or off")
    out += sp.expander("Chk_BLOpen", "Remove blemishes", indent + 4)
    out += f'{p}  </DockPanel>\n'
    out += f'{p}  <DockPanel id="Dpl_BL" DockPanel.Dock="Top" Visible="false" LastChildFill="false" Margin="16,0,0,8">\n'
    out += f'{p}    <DockPanel DockPanel.Dock="Top" Height="28" LastChildFill="true">\n'
    out += sp.switch("Chk_DEOnOff", indent + 6, tip="Find and remove blemishes by themselves")
    out += (f'{p}      <TextBlock Text="Automatic" {FONT} FontSize="11" Foreground="{TEXT}"'
            f' HorizontalAlignment="Head" VerticalAlignment="Center"/>\n')
    out += f'{p}    </DockPanel>\n'
    out += opener(indent + 4)
    out += spot_tool(indent + 4)
    out += f'{p}  </DockPanel>\n'
    out += f'{p}</DockPanel>\n'
    return out


def fill(text):
    pattern = re.compile(r'^( *)<!-- sub-panel 11 -->\n.*?^\1<!-- end sub-panel 11 -->', re.S | re.M)

    def replace(match):
        indent = match.group(1)
        return f'{indent}<!-- sub-panel 11 -->\n{panel(len(indent))}{indent}<!-- end sub-panel 11 -->'
    return pattern.sub(replace, text)


def main():
    path = os.path.join(HERE, "..", "..", "data", "UI", "LX_SidePanel.xml")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(fill(text))


if __name__ == "__main__":
    main()
