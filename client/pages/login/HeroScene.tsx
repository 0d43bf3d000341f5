import { Minus, X } from 'lucide-react';
import { dragWindowFrom } from '@/core/shell/windowDrag';
import sceneBackground from '@/assets/login/scene-background.svg';
import characterBackground from '@/assets/login/character-background.svg';
import characterCenter from '@/assets/login/character-center.svg';
import characterLeft from '@/assets/login/character-left.svg';
import characterRight from '@/assets/login/character-right.svg';

interface HeroSceneProps {
  onMinimize(): void;
  onClose(): void;
}

/** The window's title area: the layered scene, dragging, and the two window buttons. */
export function HeroScene({ onMinimize, onClose }: HeroSceneProps) {
  return (
    <header
      className="relative h-[198px] shrink-0 select-none overflow-hidden"
      onMouseDown={dragWindowFrom}
      data-testid="login-hero"
    >
      <img
        src={sceneBackground}
        alt=""
        draggable={false}
        className="pointer-events-none absolute inset-0 h-full w-full object-cover"
        style={{ zIndex: 50 }}
      />
      <img
        src={characterBackground}
        alt=""
        draggable={false}
        className="pointer-events-none absolute bottom-0 left-1/2 h-[80%] -translate-x-1/2"
        style={{ zIndex: 100 }}
      />
      <img
        src={characterCenter}
        alt=""
        draggable={false}
        className="pointer-events-none absolute bottom-0 left-1/2 h-[140%] -translate-x-1/2 translate-y-1/2"
        style={{ zIndex: 150 }}
      />
      <img
        src={characterLeft}
        alt=""
        draggable={false}
        className="pointer-events-none absolute -left-[4%] bottom-[-30%] h-[108%]"
        style={{ zIndex: 200 }}
      />
      <img
        src={characterRight}
        alt=""
        draggable={false}
        className="pointer-events-none absolute -right-[4%] bottom-[-30%] h-[108%]"
        style={{ zIndex: 200 }}
      />
      <div className="absolute right-2 top-2 flex gap-1" style={{ zIndex: 300 }}>
        <button
          type="button"
          aria-label="最小化登录窗口"
          title="最小化登录窗口"
          onClick={onMinimize}
          className="inline-flex h-7 w-7 items-center justify-center rounded-ui bg-black/25 text-white hover:bg-black/40"
        >
          <Minus className="h-4 w-4" />
        </button>
        <button
          type="button"
          aria-label="关闭登录窗口"
          title="关闭登录窗口"
          onClick={onClose}
          className="inline-flex h-7 w-7 items-center justify-center rounded-ui bg-black/25 text-white hover:bg-red-600"
        >
          <X className="h-4 w-4" />
        </button>
      </div>
    </header>
  );
}

const BUBBLES = Array.from({ length: 12 }, (_, i) => ({
  left: `${(i * 83) % 100}%`,
  size: 10 + ((i * 7) % 22),
  delay: `${(i * 1.3) % 9}s`,
  duration: `${11 + ((i * 5) % 9)}s`,
}));

/** Twelve decorative bubbles drifting up behind the forms. */
export function Bubbles() {
  return (
    <div aria-hidden className="pointer-events-none absolute inset-0 overflow-hidden">
      {BUBBLES.map((bubble, i) => (
        <span
          key={i}
          className="krov-bubble absolute bottom-[-40px] rounded-full bg-primary/15 ring-1 ring-primary/20"
          style={{
            left: bubble.left,
            width: bubble.size,
            height: bubble.size,
            animationDelay: bubble.delay,
            animationDuration: bubble.duration,
          }}
        />
      ))}
    </div>
  );
}
