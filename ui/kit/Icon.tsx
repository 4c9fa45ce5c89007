// Icons of the application's own set, drawn as images: decorative, hidden from assistive technology.
export function Icon({ name, size = 18, className }: { name: string; size?: number; className?: string }) {
  return (
    <img
      src={`./icones/${name}.svg`}
      width={size}
      height={size}
      alt=""
      aria-hidden="true"
      class={className ? `orvela-icon ${className}` : 'orvela-icon'}
      draggable={false}
    />
  );
}
