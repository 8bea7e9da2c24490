// jsdom lays nothing out: every box is 0 px tall, so a windowed list would see no room and draw no row. This
// gives the scroll boxes of windowed lists a viewport, their items a row height, and a list inside a scrolling
// frame its place, as a window would.
export const testLayout = { viewport: 800, item: 41 };

const SCROLL_BOX = ".windowed-list.own, [data-scroll-frame]";

function install(): void {
  const proto = HTMLElement.prototype;
  const clientHeight = Object.getOwnPropertyDescriptor(Element.prototype, "clientHeight");
  const offsetHeight = Object.getOwnPropertyDescriptor(proto, "offsetHeight");
  Object.defineProperty(proto, "clientHeight", {
    configurable: true,
    get(this: HTMLElement) {
      if (this.matches(SCROLL_BOX)) return testLayout.viewport;
      return clientHeight?.get?.call(this) ?? 0;
    },
  });
  Object.defineProperty(proto, "offsetHeight", {
    configurable: true,
    get(this: HTMLElement) {
      if (this.classList.contains("windowed-item")) return testLayout.item;
      return offsetHeight?.get?.call(this) ?? 0;
    },
  });
  // A list inside a scrolling frame moves up as the frame scrolls.
  const rect = proto.getBoundingClientRect;
  proto.getBoundingClientRect = function (this: HTMLElement) {
    if (this.matches(".windowed-list:not(.own)")) {
      const frame = this.closest<HTMLElement>("[data-scroll-frame]");
      return new DOMRect(0, -(frame?.scrollTop ?? 0), 0, 0);
    }
    return rect.call(this);
  };
}

if (typeof HTMLElement !== "undefined") install();
