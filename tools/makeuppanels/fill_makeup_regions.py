#!/usr/bin/env python3
"""Fills the makeup sub-panels' regions of the side panel's markup, data/UI/LX_SidePanel.xml: between
each "<!-- sub-panel N -->" and "<!-- end sub-panel N -->" comment of ids 12 and 14-20 it writes that
panel's header (expander and on/off switch) and body: template strips, colour swatches, the colour
patch and the colour selector's place, and the sliders. Run it after the side panel's own generator
(which leaves the regions empty); running it again gives the same file.

Run from the repository root:
  python3 tools/sidepanel/make_sidepanel_markup.py && python3 tools/makeuppanels/fill_makeup_regions.py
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
SELECTED = "#FF2E3B55"  # the accent at 35 % over the panel colour
THUMB = 56  # template thumbnails
SWATCH = 36  # colour swatches


def templates(indent, swatches):
    """The item templates of the strips (and of the swatch strip), kept with the sub-panel."""
    p = " " * indent
    out = f'{p}<DockPanel.Resources>\n'
    out += (f'{p}  <DataTemplate Key="makeupItem">\n'
            f'{p}    <OverlayPanel Width="{THUMB}" Height="{THUMB}">\n'
            f'{p}      <ContentPresenter id="Item_Norm" BkColor="{CONTROL}"/>\n'
            f'{p}      <ContentPresenter id="Item_Roll" BkColor="{HOVER}" Visible="false"/>\n'
            f'{p}      <ContentPresenter id="Item_Select" BkColor="{ACCENT}" Visible="false">\n'
            f'{p}        <ContentPresenter BkColor="{SELECTED}" Margin="2,2,2,2"/>\n'
            f'{p}      </ContentPresenter>\n'
            f'{p}      <Image id="img_display" Margin="4,4,4,4" Stretch="Uniform"/>\n'
            f'{p}    </OverlayPanel>\n'
            f'{p}  </DataTemplate>\n')
    if swatches:
        out += (f'{p}  <DataTemplate Key="colorSwatch">\n'
                f'{p}    <OverlayPanel Width="{SWATCH}" Height="{SWATCH}">\n'
                f'{p}      <ContentPresenter id="_Norm" BkColor="{CONTROL}"/>\n'
                f'{p}      <ContentPresenter id="_Roll" BkColor="{HOVER}" Visible="false"/>\n'
                f'{p}      <ContentPresenter id="_Chk" BkColor="{ACCENT}" Visible="false"/>\n'
                f'{p}      <Panel id="Pan_BlushColor" Margin="3,3,3,3" BkColor="#FF000000"/>\n'
                f'{p}      <Image id="Img_BlushMask" Margin="3,3,3,3" Stretch="Uniform"/>\n'
                f'{p}      <TextBlock id="Txt_Num" {FONT} FontSize="11" Foreground="#FFFFFFFF" Margin="0,0,5,3"\n'
                f'{p}                 HorizontalAlignment="Tail" VerticalAlignment="Tail"/>\n'
                f'{p}    </OverlayPanel>\n'
                f'{p}  </DataTemplate>\n')
    return out + f'{p}</DockPanel.Resources>\n'


def caption(text, indent, top=8):
    p = " " * indent
    return (f'{p}<TextBlock DockPanel.Dock="Top" Height="20" Margin="0,{top},0,0" Text="{text}" {FONT} FontSize="11"\n'
            f'{p}           Foreground="{TEXT2}" HorizontalAlignment="Head" VerticalAlignment="Center"/>\n')


def strip(name, indent, key="makeupItem", size=THUMB, width=None):
    """A horizontal strip of thumbnails with a back and a forward arrow (the line buttons of its bar)."""
    p = " " * indent
    w = f' Width="{width}"' if width else ""
    return (f'{p}<TemplateGrid id="{name}" DockPanel.Dock="Top"{w} Height="{size + 8}" HorizontalAlignment="Head"\n'
            f'{p}              TemplateKey="{key}" Direction="Horizontal" TemplateWidth="{size}" TemplateHeight="{size}"\n'
            f'{p}              TemplateMarginH="4" TemplateMarginV="4" ScrollBar="bar_{name}" MouseWheelMode="Scroll">\n'
            f'{p}  <OverlayPanel>\n'
            f'{p}    <ScrollBar id="bar_{name}" LayoutMethod="Horizontal" ViewportSize="0" SmallChange="{size + 4}">\n'
            f'{p}      <Button id="polarul" Width="20" BkColor="{CONTROL}" Content="&lt;" {FONT} FontSize="13" Foreground="{TEXT}"/>\n'
            f'{p}      <Panel id="pageul"/>\n'
            f'{p}      <Panel id="pagedr"/>\n'
            f'{p}      <Button id="polardr" Width="20" BkColor="{CONTROL}" Content="&gt;" {FONT} FontSize="13" Foreground="{TEXT}"/>\n'
            f'{p}    </ScrollBar>\n'
            f'{p}    <TGContentPresenter Margin="29,0,29,0"/>\n'
            f'{p}  </OverlayPanel>\n'
            f'{p}</TemplateGrid>\n')


def swatch_strip(name, indent):
    p = " " * indent
    return (f'{p}<TemplateGrid id="{name}" DockPanel.Dock="Top" Height="{SWATCH + 8}" HorizontalAlignment="Stretch"\n'
            f'{p}              TemplateKey="colorSwatch" Direction="Horizontal" TemplateWidth="{SWATCH}"\n'
            f'{p}              TemplateHeight="{SWATCH}" TemplateMarginH="4" TemplateMarginV="4">\n'
            f'{p}  <TGContentPresenter/>\n'
            f'{p}</TemplateGrid>\n')


def slider_row(label, scroll, number, indent, row_id=None, hidden=False):
    p = " " * indent
    rid = f' id="{row_id}"' if row_id else ""
    vis = ' Visible="false"' if hidden else ""
    return (caption(label, indent)
            + f'{p}<DockPanel{rid} DockPanel.Dock="Top" Height="28" LastChildFill="true"{vis}>\n'
            + sp.number_box(number, indent + 2)
            + sp.slider(scroll, indent + 2)
            + f'{p}</DockPanel>\n')


def colour_row(patch, host, indent, label="Colour"):
    p = " " * indent
    return (f'{p}<DockPanel DockPanel.Dock="Top" Height="28" Margin="0,8,0,0" LastChildFill="true">\n'
            f'{p}  <Panel id="{patch}" DockPanel.Dock="Left" Width="28" Height="28" BkColor="#FF000000"/>\n'
            f'{p}  <TextBlock Text="{label}" {FONT} FontSize="11" Foreground="{TEXT2}" Margin="8,0,0,0"\n'
            f'{p}             HorizontalAlignment="Head" VerticalAlignment="Center"/>\n'
            f'{p}</DockPanel>\n'
            + host_row(host, indent))


def host_row(host, indent):
    p = " " * indent
    return f'{p}<DockPanel id="{host}" DockPanel.Dock="Top" Margin="0,8,0,0" LastChildFill="false" Visible="false"/>\n'


def panel(number, label, expand, onoff, body_id, body, indent, swatches=False, body_kind="DockPanel"):
    p = " " * indent
    out = f'{p}<DockPanel DockPanel.Dock="Top" LastChildFill="false" Margin="0,0,0,4">\n'
    out += templates(indent + 2, swatches)
    out += f'{p}  <DockPanel DockPanel.Dock="Top" Height="28" LastChildFill="true">\n'
    out += sp.switch(onoff, indent + 4, tip="Switch the effect on or off")
    out += sp.expander(expand, label, indent + 4)
    out += f'{p}  </DockPanel>\n'
    out += (f'{p}  <{body_kind} id="{body_id}" DockPanel.Dock="Top" Visible="false" LastChildFill="false"'
            f' Margin="8,0,0,8">\n')
    out += body
    out += f'{p}  </{body_kind}>\n'
    out += f'{p}</DockPanel>\n'
    return out


def panels(indent):
    i = indent + 4
    return {
        20: panel(20, "Lipstick", "Chk_Lipstick", "Chk_LipsticktRI", "Pan_LPShowhide",
                  colour_row("Pan_LPColor", "Dpl_LPColorPie", i)
                  + slider_row("Colour strength", "Scr_LP", "Edt_LPName", i)
                  + f'{" " * i}<DockPanel id="Dpl_6" DockPanel.Dock="Top" LastChildFill="false" Visible="false">\n'
                  + slider_row("Gloss", "Scr_LPG", "Edt_LPGlossName", i + 2)
                  + f'{" " * i}</DockPanel>\n', indent),
        12: panel(12, "Blush", "Chk_Blush", "Chk_Blushtri", "Dpl_Blush",
                  caption("Style", i, 4) + strip("tgd_BlushFacebin", i)
                  + caption("Colours", i) + swatch_strip("tgd_BlushColorS", i)
                  + host_row("Dpl_BlushColorPie", i)
                  + slider_row("Strength", "Scr_IntenBlush", "Edt_BlushName", i), indent, swatches=True),
        18: panel(18, "Eye shadow", "Chk_ES", "Chk_EStRI", "Pan_ESShowhide",
                  caption("Style", i, 4) + strip("tgd_ESFacebin", i)
                  + caption("Colours", i) + swatch_strip("tgd_ESColorS", i)
                  + host_row("Dpl_ESColorPie", i)
                  + slider_row("Strength", "Scr_EShadow", "Edt_ESName", i)
                  + slider_row("Glitter", "Scr_ESGlitter", "Edt_ESGlitterName", i), indent, swatches=True),
        14: panel(14, "Eye liner", "Chk_EyeLiners", "Chk_EyeLinerstRI", "Pan_ELiShowhide",
                  caption("Upper lid", i, 4) + strip("tgd_ELiFacebin", i, width=270)
                  + caption("Lower lid", i) + strip("tgd_ELiFacebin_B", i, width=270)
                  + colour_row("Pan_ELiColor", "Dpl_ELiColorPie", i)
                  + caption("Strength", i)
                  + f'{" " * i}<DockPanel id="Dpl_ELiEdt" DockPanel.Dock="Top" Height="28" LastChildFill="true">\n'
                  + sp.number_box("Edt_ELiName", i + 2) + sp.slider("Scrl_EyeLiner", i + 2)
                  + f'{" " * i}</DockPanel>\n', indent),
        17: panel(17, "Eye lashes", "Chk_EyeLashes", "Chk_EyeLashestRI", "Pan_ELShowhide",
                  caption("Upper lid", i, 4) + strip("tgd_ELFacebin", i, width=270)
                  + caption("Lower lid", i) + strip("tgd_ELFacebin_B", i, width=270)
                  + colour_row("Pan_ELColor", "Dpl_ELColorPie", i)
                  + f'{" " * i}<DockPanel id="Dpl_EL" DockPanel.Dock="Top" LastChildFill="false" Visible="false">\n'
                  + caption("Strength", i + 2)
                  + f'{" " * (i + 2)}<DockPanel id="Dpl_ELEdt" DockPanel.Dock="Top" Height="28" LastChildFill="true">\n'
                  + sp.number_box("Edt_ELName", i + 4) + sp.slider("Scrl_EyeLashes", i + 4)
                  + f'{" " * (i + 2)}</DockPanel>\n'
                  + f'{" " * i}</DockPanel>\n', indent),
        19: panel(19, "Eyebrows", "Chk_SE", "Chk_SEtRI", "Pan_SEShowhide",
                  caption("Shape", i, 4) + strip("tgd_SEFacebin", i)
                  + colour_row("Pan_SEColor", "Dpl_SEColorPie", i)
                  + slider_row("Thickness", "Scr_SE", "Edt_SEName", i)
                  + f'{" " * i}<DockPanel id="Dpl_SE" DockPanel.Dock="Top" LastChildFill="false" Visible="false">\n'
                  + slider_row("Darkness", "Scr_SED", "Edt_SEDName", i + 2)
                  + f'{" " * i}</DockPanel>\n', indent),
        15: panel(15, "Coloured contacts", "Chk_ColoredContacts", "Chk_ColoredContactstRI", "Pan_ShowhideCC",
                  caption("Lens", i, 4) + strip("tgd_CCFacebin", i)
                  + slider_row("Strength", "Scr_CCIntensity", "Edt_CCName", i), indent),
        16: panel(16, "Iris colour", "Chk_EyeColor", "Chk_EyeColortRI", "Pan_ECShowhide",
                  caption("Pattern", i, 4) + strip("tgd_ECFacebin", i)
                  + colour_row("Pan_ECColor", "Dpl_ECColorPie", i)
                  + slider_row("Strength", "Scr_EC", "Edt_ECName", i), indent),
    }


def fill(text):
    def replace(match):
        indent, number = match.group(1), int(match.group(2))
        made = panels(len(indent)).get(number)
        if made is None:
            return match.group(0)
        return f'{indent}<!-- sub-panel {number} -->\n{made}{indent}<!-- end sub-panel {number} -->'
    pattern = re.compile(r'^( *)<!-- sub-panel (\d+) -->\n.*?^\1<!-- end sub-panel \2 -->', re.S | re.M)
    return pattern.sub(replace, text)


def main():
    path = os.path.join(HERE, "..", "..", "data", "UI", "LX_SidePanel.xml")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(fill(text))


if __name__ == "__main__":
    main()
